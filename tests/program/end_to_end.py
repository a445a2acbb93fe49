#!/usr/bin/env python3
"""End-to-end run of positioncontrol against arena-sim, both as real processes.

The program runs as a user runs it, with no options, and the simulator on the
program's default tracking port 3000, whenever that port is free. When it is taken
(a simulator or tracking server already running on this machine), the simulator
gets a free port and the program --tracker-port with it. The robot address the simulator prints is typed on
the program's standard input; once the simulator's trace shows the robot's centre
within 55 px of the four corners in turn, q is typed. The test then checks that the
program exited 0 and that the robot's last commands were wheels 0 and LEDs 0.
Every wait is bounded.

With --emulator (e.g. wine), the program is a build for another system run through
that emulator against this system's arena-sim over loopback. The emulator's first
start can take long (Wine creates its prefix), so the address is typed once the
program's prompt appears, within EMULATOR_START_TIMEOUT_S, and the corners' bound
counts from then.
"""
import argparse
import os
import shutil
import socket
import sys
import tempfile

from arena_run import ArenaRun, corner_visits, corners_in_turn, poses, quit_with_q, tracker_port_option, wait_for

CORNERS_TIMEOUT_S = 90.0
EMULATOR_START_TIMEOUT_S = 60.0


def port_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def corners_reached(trace_path):
    """Corners reached in visiting order 0, 1, 2, 3 so far (0 .. 4)."""
    return min(4, corners_in_turn(corner_visits(poses(trace_path)), 0))


def prompted(program_log_path):
    """Whether the program has asked for the robot's address."""
    try:
        with open(program_log_path, errors="replace") as f:
            return "address" in f.read()
    except FileNotFoundError:
        return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="positioncontrol")
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--emulator", help="runs the program, e.g. wine for a Windows build")
    args = parser.parse_args()

    tracking_port = None
    if port_free(3000):
        tracking_port = 3000
    else:
        print("port 3000 is taken; running with --tracker-port and a free port instead")

    failures = []
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-e2e-"), duration_s=150,
                  tracking_port=tracking_port) as run:
        drive(args, run, failures)
    return finish(failures, run.dir, run.sim_log, run.program_log)


def drive(args, run, failures):
    address = run.address
    if address is None:
        failures.append("arena-sim did not print its robot's radio address")
        return
    env = {}
    prefix = []
    if args.emulator:
        prefix = [args.emulator]
        # Wine's own diagnostics would bury the program's output.
        env["WINEDEBUG"] = os.environ.get("WINEDEBUG", "-all")
    default_port = run.tracking_port == 3000
    print("program under test: " + " ".join(os.path.basename(c) for c in prefix + [args.program]
                                            + ([] if default_port else tracker_port_option(run.tracking_port))))
    program = run.start_program(args.program, tracker=not default_port, env=env, prefix=prefix)
    if args.emulator:
        if not wait_for(lambda: prompted(run.program_log) or program.poll() is not None,
                        EMULATOR_START_TIMEOUT_S, 0.2) or not prompted(run.program_log):
            failures.append("positioncontrol did not ask for the address within %.0f s"
                            % EMULATOR_START_TIMEOUT_S)
            return
    run.type(address + "\n")

    reached = wait_for(lambda: corners_reached(run.trace) == 4 or program.poll() is not None,
                       CORNERS_TIMEOUT_S, 0.5)
    reached = corners_reached(run.trace)
    if reached < 4:
        failures.append("robot reached only %d of the 4 corners in turn within %.0f s"
                        % (reached, CORNERS_TIMEOUT_S))
    quit_with_q(program, failures)

    # Let the simulator take the final commands, then end it for its verdict.
    last = run.last_commands()
    if last is None:
        failures.append("empty trace")
    elif last != (0, 0, 0, 0, 0):
        failures.append("last commands were wheels %d %d, led %d %d %d; expected all 0" % last)
    with open(run.sim_log) as f:
        if "last commands: wheels 0 0, led 0 0 0" not in f.read():
            failures.append("simulator verdict does not show wheels 0 0, led 0 0 0")


def finish(failures, work, sim_log_path, program_log_path):
    if not failures:
        print("end-to-end run passed")
        shutil.rmtree(work, ignore_errors=True)
        return 0
    for failure in failures:
        print("FAIL: " + failure)
    print("files of the run kept in " + work)
    for name, path in (("arena-sim", sim_log_path), ("positioncontrol", program_log_path)):
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            continue
        print("---- %s output (last 3000 bytes) ----" % name)
        print(text[-3000:])
    return 1


if __name__ == "__main__":
    sys.exit(main())
