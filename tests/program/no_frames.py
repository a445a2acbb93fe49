#!/usr/bin/env python3
"""A tracking server that accepts the connection and sends nothing, with
positioncontrol and arena-sim's radio as real processes.

The program must not spin the robot through identification attempts: it says that
no frames came for 3 s and waits with the robot stopped, counting the seconds; q then
ends it with exit status 1 and a line saying why. The simulator's trace shows not one
wheel command other than 0. Every wait is bounded.
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile

from arena_run import (finish, free_port, program_env, quit_with_q, read_text, show_outputs, start_simulator,
                       stop, trace_rows, tracker_port_option, wait_for, wait_radio_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pc-no-frames-")
    trace = os.path.join(work, "trace.csv")
    sim_log = os.path.join(work, "arena-sim.log")
    program_log = os.path.join(work, "positioncontrol.log")
    radio_port = free_port(socket.SOCK_DGRAM)
    # The silent tracker: listens, accepts, never sends.
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(1)
    silent_port = silent.getsockname()[1]
    sim = start_simulator(args.simulator, free_port(socket.SOCK_STREAM), radio_port, trace,
                          os.path.join(work, "trace.svg"), sim_log, 60, ["--no-view"])
    program = None
    failures = []
    try:
        address = wait_radio_address(sim, sim_log)
        if address is None:
            failures.append("arena-sim did not print its robot's radio address")
            return 1
        with open(program_log, "w") as out:
            program = subprocess.Popen([args.program, "--address", address] + tracker_port_option(silent_port),
                                       stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT,
                                       env=program_env(radio_port))
        silent.settimeout(10)
        connection, _ = silent.accept()
        if not wait_for(lambda: "No frames for 4 s" in read_text(program_log) or program.poll() is not None, 15.0):
            failures.append("no 'No frames for 4 s' within 15 s")
        output = read_text(program_log)
        if "No frames from the tracking server for 3 s: identification waits with every robot stopped" not in output:
            failures.append("the wait for frames was not said")
        if "Identification attempt" in output:
            failures.append("an identification attempt ran without frames")
        quit_with_q(program, failures, expected_status=1)
        if "Identification abandoned: no frames came from the tracking server." not in read_text(program_log):
            failures.append("the closing line does not say that no frames came")
        connection.close()
        stop(sim, signal.SIGINT, 10)
        turning = [r for r in trace_rows(trace) if r["left"] != "0" or r["right"] != "0"]
        if turning:
            failures.append("the robot's wheels turned in %d frames of the trace" % len(turning))
    finally:
        if program is not None and program.poll() is None:
            stop(program, signal.SIGTERM, 10)
        stop(sim, signal.SIGINT, 10)
        silent.close()
        if failures:
            for f in failures:
                print("FAIL: " + f)
            show_outputs("no_frames", [("positioncontrol", program_log), ("arena-sim", sim_log)], 3000)
        else:
            print("no frames: waited with the robot stopped, q ended with status 1")
    return finish(work, failures)


if __name__ == "__main__":
    sys.exit(main())
