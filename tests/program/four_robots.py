#!/usr/bin/env python3
"""Four robots driven by one positioncontrol against arena-sim for about 60 s, with
the program's defaults (odometry-aided heading, spacing guard, run-away rule).

The simulator runs four robots on free ports; positioncontrol gets their addresses
with --address. Robot index i (its particle id) starts toward corner i. After 60 s
of driving q is typed, and the simulator's verdict must show no robot contact at all
and every robot at four corners or more in turn from its own start corner. Every
wait is bounded.
"""
import argparse
import re
import sys
import tempfile
import time

from arena_run import ArenaRun, quit_with_q, trace_rows, wait_for

ROBOTS = 4
DRIVE_S = 60.0


def driving(trace_path):
    """True once a robot got a wheel command that is neither a stop nor a spin."""
    return any(int(float(r["left"])) != -int(float(r["right"])) for r in trace_rows(trace_path)[-40:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()
    failures = []
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-four-"), robots=ROBOTS, duration_s=150,
                  sim_options=["--no-view"]) as run:
        drive(args, run, failures)
    return run.report("four_robots", failures, passed="four-robot run passed")


def drive(args, run, failures):
    addresses = run.addresses
    if len(addresses) != ROBOTS:
        failures.append("arena-sim did not print %d radio addresses" % ROBOTS)
        return
    program = run.start_program(args.program, ["--robots", str(ROBOTS), "--address", ",".join(addresses)])
    if not wait_for(lambda: driving(run.trace) or program.poll() is not None, 40.0, 0.5):
        failures.append("the robots never started driving")
    else:
        wait_for(lambda: program.poll() is not None, DRIVE_S, 0.5)
    quit_with_q(program, failures)
    time.sleep(0.3)
    verdict = run.verdict()
    for address in addresses:
        contacts = re.search(r"^robot %s: laps \d+, wall contacts \d+, robot contacts (\d+)" % address,
                             verdict, re.M)
        in_turn = re.search(r"^robot %s: tracked as particle (\d+), waypoints in turn from waypoint \d+: (\d+)"
                            % address, verdict, re.M)
        if contacts is None or in_turn is None:
            failures.append("no verdict for robot %s" % address)
            continue
        print("robot %s: robot contacts %s, corners in turn %s" % (address, contacts.group(1),
                                                                   in_turn.group(2)))
        if int(contacts.group(1)) != 0:
            failures.append("robot %s touched another robot %s times" % (address, contacts.group(1)))
        if int(in_turn.group(2)) < 4:
            failures.append("robot %s reached only %s corners in turn" % (address, in_turn.group(2)))


if __name__ == "__main__":
    sys.exit(main())
