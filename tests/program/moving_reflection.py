#!/usr/bin/env python3
"""A reflection that moves with the robot, with positioncontrol and arena-sim as
real processes.

arena-sim --moving-reflection reports a mirror image of the robot's back light under
a particle id above the robot's: it sweeps as far as the light while the robot
spins, but turns the other way round. Identification must take the robot's own
particle (0), not the reflection's higher id, and the robot must then reach its
first waypoint, which steering by the mirror image would not. Every wait is bounded.
"""
import argparse
import sys
import tempfile

from arena_run import (ArenaRun, CORNERS, corner_visits, poses, quit_with_q, robot_driven, wait_for)

START_TIMEOUT_S = 30.0   # identification and calibration take about 5 s
FIRST_WAYPOINT_S = 30.0  # the first waypoint is about 100 px from the start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()

    failures = []
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-moving-reflection-"),
                  sim_options=["--no-view", "--moving-reflection"]) as run:
        drive(args, run, failures)
    return run.report("moving_reflection", failures, passed="moving reflection: the robot's own particle was taken and it reached its first waypoint")


def drive(args, run, failures):
    address = run.address
    if address is None:
        failures.append("arena-sim did not print its robot's radio address")
        return
    program = run.start_program(args.program, ["--address", address])
    if not wait_for(lambda: robot_driven(run.program_log, run.trace) or program.poll() is not None,
                    START_TIMEOUT_S):
        failures.append("the robot was not driven within %.0f s" % START_TIMEOUT_S)
    said = run.said()
    for line in ("particle of robot 0 = 2 (diff=",  # the reflection (id 2) swept too
                 "robot 0 is particle 0: the only one turning the way the robot spun",
                 "robot addr=%s, particle id=0" % address):
        if line not in said:
            failures.append("no line %r" % line)
    reached = lambda: any(k == 0 for _, k in corner_visits(poses(run.trace, address)))
    if not failures and not wait_for(reached, FIRST_WAYPOINT_S, 0.5):
        failures.append("the robot did not reach its first waypoint %s within %.0f s" %
                        (CORNERS[0], FIRST_WAYPOINT_S))
    quit_with_q(program, failures)


if __name__ == "__main__":
    sys.exit(main())
