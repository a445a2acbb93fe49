#!/usr/bin/env python3
"""A tracking server that accepts the connection and sends nothing, with
positioncontrol and arena-sim's radio as real processes.

The program must not spin the robot through identification attempts: it says that
no frames came for 3 s and waits with the robot stopped, counting the seconds; q then
ends it with exit status 1 and a line saying why. The simulator's trace shows not one
wheel command other than 0. Every wait is bounded.
"""
import argparse
import socket
import sys
import tempfile

from arena_run import ArenaRun, quit_with_q, trace_rows, tracker_port_option, wait_for


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()

    failures = []
    # The silent tracker: listens, accepts, never sends.
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(1)
    try:
        with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-no-frames-"), duration_s=60,
                      sim_options=["--no-view"]) as run:
            wait_silently(args, run, silent, failures)
    finally:
        silent.close()
    return run.report("no_frames", failures, passed="no frames: waited with the robot stopped, q ended with status 1")


def wait_silently(args, run, silent, failures):
    address = run.address
    if address is None:
        failures.append("arena-sim did not print its robot's radio address")
        return
    program = run.start_program(args.program, ["--address", address] + tracker_port_option(silent.getsockname()[1]),
                                tracker=False)
    silent.settimeout(10)
    connection, _ = silent.accept()
    if not wait_for(lambda: "No frames for 4 s" in run.said() or program.poll() is not None, 15.0):
        failures.append("no 'No frames for 4 s' within 15 s")
    output = run.said()
    if "No frames from the tracking server for 3 s: identification waits with every robot stopped" not in output:
        failures.append("the wait for frames was not said")
    if "Identification attempt" in output:
        failures.append("an identification attempt ran without frames")
    quit_with_q(program, failures, expected_status=1)
    if "Identification abandoned: no frames came from the tracking server." not in run.said():
        failures.append("the closing line does not say that no frames came")
    connection.close()
    run.verdict()
    turning = [r for r in trace_rows(run.trace) if r["left"] != "0" or r["right"] != "0"]
    if turning:
        failures.append("the robot's wheels turned in %d frames of the trace" % len(turning))

if __name__ == "__main__":
    sys.exit(main())
