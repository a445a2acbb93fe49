#!/usr/bin/env python3
"""tools/run-demo.sh --auto: its exit status and its one-line reason, with the binaries
of this build (RUN_DEMO_BUILD_DIR, so the script neither installs nor builds).

Each row runs the script in a fresh folder holding links to the binaries, with no
standard input, and checks the exit status, the line that says why, that the script
names the run's files (log, trace, picture, and the telemetry when the program ran)
and that every file it names exists in that run's own folder under runs/
(runs/latest pointing to it). The demo uses the fixed ports 3000 and 3001: run it alone.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# A stand-in for positioncontrol that reads the typed address and fails.
FAILING_PROGRAM = "#!/bin/sh\nread address\nexit 2\n"

# name, --auto seconds, arena-sim options, stand-in program or None, exit status, line
CASES = [
    ("one lap in 25 s", "25", [], None, 0, "Demo passed: "),
    ("impossible laps", "3", ["--expect-laps", "99"], None, 1,
     "Demo failed: the simulator's verdict was not met"),
    ("program fails", "3", ["--expect-laps", "0"], FAILING_PROGRAM, 1,
     "Demo failed: positioncontrol failed (exit status 2)"),
    # The count reaches both programs and every address is typed: else the program
    # would still wait at a prompt when q comes, and fail.
    ("three robots", "15", ["--robots", "3", "--expect-laps", "0"], None, 0, "Demo passed: "),
]


def run_case(script, program, simulator, case):
    name, seconds, options, stand_in, want_status, want_line = case
    with tempfile.TemporaryDirectory() as build:
        os.makedirs(os.path.join(build, "app"))
        os.makedirs(os.path.join(build, "sim"))
        shown_program = os.path.join(build, "app", "positioncontrol")
        if stand_in is None:
            os.symlink(program, shown_program)
        else:
            with open(shown_program, "w") as f:
                f.write(stand_in)
            os.chmod(shown_program, 0o755)
        os.symlink(simulator, os.path.join(build, "sim", "arena-sim"))
        env = dict(os.environ, RUN_DEMO_BUILD_DIR=build)
        try:
            done = subprocess.run([script, "--auto", seconds] + options, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=int(seconds) + 40)
        except subprocess.TimeoutExpired:
            return [f"{name}: the script did not end within {int(seconds) + 40} s"]
        out = done.stdout.decode(errors="replace")
        errors = []
        if done.returncode != want_status:
            errors.append(f"{name}: exit status {done.returncode}, expected {want_status}")
        if not any(line.startswith(want_line) for line in out.splitlines()):
            errors.append(f"{name}: no line starting with {want_line!r}")
        runs = os.path.join(build, "runs")
        named = re.findall(r"^  (\S+)$", out, re.M)
        # The telemetry (and its plot, where matplotlib is installed) only when the
        # real program ran.
        expected = {"arena-sim.log", "arena-trace.csv", "arena-trace.svg"}
        if stand_in is None:
            expected.add("telemetry.csv")
        missing = expected - {os.path.basename(p) for p in named}
        if missing:
            errors.append(f"{name}: did not name {sorted(missing)}")
        for path in named:
            if not os.path.isfile(path):
                errors.append(f"{name}: names {path}, which does not exist")
            elif os.path.dirname(os.path.realpath(path)) != os.path.realpath(
                    os.path.join(runs, "latest")):
                errors.append(f"{name}: {path} is not in the folder runs/latest points to")
        if errors:
            errors.append(f"{name}: output ended with:\n" + "\n".join(out.splitlines()[-20:]))
        return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()
    program = os.path.realpath(args.program)
    simulator = os.path.realpath(args.simulator)
    errors = []
    for case in CASES:
        errors += run_case(args.script, program, simulator, case)
    for error in errors:
        print(error)
    print("run-demo.sh --auto: " + ("FAILED" if errors else f"{len(CASES)} cases passed"))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
