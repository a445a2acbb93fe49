#!/usr/bin/env python3
"""tools/run-demo.sh: its exit status and its one-line reason, with the binaries of
this build (RUN_DEMO_BUILD_DIR, so the script neither installs nor builds).

Each row runs the script in a fresh folder holding links to the binaries, with no
standard input, and checks the exit status, the line that says why, that the script
names the run's files (log, trace, picture, and the telemetry when the program ran)
and that every file it names exists in that run's own folder under runs/
(runs/latest pointing to it). The script's own options stand anywhere among
arena-sim's; one row presses Ctrl-C (SIGINT to the script's process group, as a
terminal sends it) once the robot drives: a clean stop. --help prints the script's
own usage. The demo uses the fixed ports 3000 and 3001: run it alone.
"""
import argparse
import csv
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

# A stand-in for positioncontrol that reads the typed address and fails.
FAILING_PROGRAM = "#!/bin/sh\nread address\nexit 2\n"

# Ctrl-C is pressed once the program's telemetry has a driving row, within this.
CTRL_C_AFTER_DRIVING_S = 40.0

# name, the script's arguments, stand-in program or None, Ctrl-C, exit status, line
CASES = [
    ("one lap in 25 s", ["--auto", "25"], None, False, 0, "Demo passed: "),
    ("impossible laps", ["--auto", "3", "--expect-laps", "99"], None, False, 1,
     "Demo failed: the simulator's verdict was not met"),
    ("program fails", ["--expect-laps", "0", "--auto", "3"], FAILING_PROGRAM, False, 1,
     "Demo failed: positioncontrol failed (exit status 2)"),
    # The count reaches both programs and every address is typed: else the program
    # would still wait at a prompt when q comes, and fail. --auto after arena-sim's.
    ("three robots", ["--robots", "3", "--auto", "15", "--expect-laps", "0"], None, False, 0, "Demo passed: "),
    ("Ctrl-C while driving", ["--expect-laps", "0", "--auto", "60"], None, True, 0,
     "Demo passed: stopped with Ctrl-C"),
]


def driving(build):
    try:
        with open(os.path.join(build, "runs", "latest", "telemetry.csv"), newline="") as f:
            return any(r.get("state") == "driving" for r in csv.DictReader(f))
    except OSError:
        return False


def run_script(script, arguments, env, ctrl_c, timeout_s):
    """(exit status, output); ctrl_c: SIGINT to the script's process group once the
    robot drives. None for the status when the script did not end in time."""
    with tempfile.TemporaryFile() as out:
        demo = subprocess.Popen([script] + arguments, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True)
        try:
            if ctrl_c:
                deadline = time.monotonic() + CTRL_C_AFTER_DRIVING_S
                while demo.poll() is None and not driving(env["RUN_DEMO_BUILD_DIR"]) and time.monotonic() < deadline:
                    time.sleep(0.2)
                if demo.poll() is None:
                    os.killpg(demo.pid, signal.SIGINT)
            status = demo.wait(timeout_s)
        except subprocess.TimeoutExpired:
            os.killpg(demo.pid, signal.SIGKILL)
            demo.wait()
            status = None
        out.seek(0)
        return status, out.read().decode(errors="replace")


def help_case(script):
    done = subprocess.run([script, "--robots", "2", "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=30)
    if done.returncode != 0 or "tools/run-demo.sh --auto [SECONDS]" not in done.stdout or \
            "arena-sim" in done.stdout.splitlines()[0]:
        return ["--help: exit status %d, said %r" % (done.returncode, (done.stdout + done.stderr)[:300])]
    return []


def run_case(script, program, simulator, case):
    name, arguments, stand_in, ctrl_c, want_status, want_line = case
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
        timeout_s = int(arguments[arguments.index("--auto") + 1]) + 40
        status, out = run_script(script, arguments, env, ctrl_c, timeout_s)
        if status is None:
            return [f"{name}: the script did not end within {timeout_s} s"]
        errors = []
        if status != want_status:
            errors.append(f"{name}: exit status {status}, expected {want_status}")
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
    errors = help_case(args.script)
    for case in CASES:
        errors += run_case(args.script, program, simulator, case)
    for error in errors:
        print(error)
    print("run-demo.sh: " + ("FAILED" if errors else f"--help and {len(CASES)} cases passed"))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
