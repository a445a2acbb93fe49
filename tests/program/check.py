#!/usr/bin/env python3
"""positioncontrol --check against arena-sim, both real processes.

Four rows, each against its own simulator on free ports: the robot's own address
(exit 0, "All is well.", the robot's particle seen, and not one frame of the
simulator's trace with a wheel command other than 0 during or after the check); an
address no robot has (exit 1, the problem naming that address); no tracking server
on the port given (exit 1, the problem naming the port); and the own address again
with arena-sim listening on every interface (--bind 0.0.0.0) and the program given
the tracker by name (--tracker-host localhost). Every wait is bounded.
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile

from arena_run import ArenaRun, finish, free_port, show_outputs, trace_rows, tracker_port_option

CHECK_TIMEOUT_S = 30.0


def case(name, row, program, simulator, work, failures):
    """One row: (address offset from the simulator's, whether a simulator serves the
    port, expected status, texts the output must hold, arena-sim's and the program's
    options for the tracker's address)."""
    offset, served, expected, texts, sim_options, host_options = row
    row_failures = []
    with ArenaRun(simulator, os.path.join(work, name), duration_s=60, sim_options=["--no-view"] + sim_options) as run:
        check(program, run, offset, served, expected, texts, host_options, row_failures)
    if row_failures:
        for f in row_failures:
            failures.append("%s: %s" % (name, f))
        show_outputs(name, [("positioncontrol --check", run.program_log), ("arena-sim", run.sim_log)], 2500)
    else:
        print("%s: as expected" % name)


def check(program, run, offset, served, expected, texts, host_options, row_failures):
    address = run.address
    if address is None:
        row_failures.append("arena-sim did not print its robot's radio address")
        return
    port = run.tracking_port if served else free_port(socket.SOCK_STREAM)
    typed = str(int(address) + offset)
    run.start_program(program, ["--check", "--address", typed] + tracker_port_option(port) + host_options,
                      tracker=False, stdin=subprocess.DEVNULL)
    status = run.wait_program(CHECK_TIMEOUT_S)
    output = run.said()
    if status != expected:
        row_failures.append("exit status %s, expected %d" % (status, expected))
    for text in texts:
        text = text.replace("ADDRESS", typed).replace("PORT", str(port))
        if text not in output:
            row_failures.append("the report lacks %r" % text)
    run.verdict()
    turning = [r for r in trace_rows(run.trace) if r["left"] != "0" or r["right"] != "0"]
    if turning:
        row_failures.append("the trace has %d frames with a wheel command other than 0 (first: %s)"
                            % (len(turning), dict(turning[0])))
    if not trace_rows(run.trace):
        row_failures.append("the trace is empty")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pc-check-")
    failures = []
    rows = {
        "right address": (0, True, 0, ["All is well.", "robot ADDRESS", "link confirmed",
                                       "particles seen with its back light on: 0 ("], [], []),
        "wrong address": (1, True, 1, ["radio address ADDRESS did not confirm"], [], []),
        "no tracker": (0, False, 1, ["no tracking server at 127.0.0.1 port PORT"], [], []),
        # A tracker on another computer, rehearsed: every interface, reached by name.
        "tracker by host name": (0, True, 0, ["connected to localhost port PORT", "All is well."],
                                 ["--bind", "0.0.0.0"], ["--tracker-host", "localhost"]),
    }
    for name, row in rows.items():
        case(name.replace(" ", "-"), row, args.program, args.simulator, work, failures)
    for f in failures:
        print("FAIL: " + f)
    return finish(work, failures)


if __name__ == "__main__":
    sys.exit(main())
