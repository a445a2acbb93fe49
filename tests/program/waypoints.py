#!/usr/bin/env python3
"""A waypoint file of six points driven by positioncontrol against arena-sim, both
given the same file and arrival distance (--waypoints FILE --reach 40).

The file uses every form the format allows (spaces and commas, colours, a comment,
a blank line). The robot must reach all six waypoints in turn, as the simulator's
trace shows them (its centre within 40 px of each, in the file's order), and arrive
at each showing that waypoint's colour: the channels of the colour above the others.
Then q: exit status 0, and the simulator's own verdict counts the same course (at
least one lap of six). Every wait is bounded.
"""
import argparse
import os
import sys
import tempfile

from arena_run import (ArenaRun, corner_visits, corners_in_turn, finish, poses, quit_with_q, show_outputs,
                       trace_rows, wait_for)

WAYPOINTS = [(200, 150, "red"), (320, 120, "green"), (440, 150, "blue"), (440, 330, "yellow"),
             (320, 360, "cyan"), (200, 330, "magenta")]
FILE_TEXT = """# six waypoints, a hexagon
200 150 red
320,120, green

440 150 blue   # right top
440, 330 yellow
320 360 cyan
200,330,magenta
"""
REACH_PX = 40.0
CHANNELS = {"red": (1, 0, 0), "green": (0, 1, 0), "blue": (0, 0, 1), "yellow": (1, 1, 0), "cyan": (0, 1, 1),
            "magenta": (1, 0, 1)}
# Start-up takes about 9 s; a lap of the six about 15 s.
LAP_TIMEOUT_S = 60.0


def led_at_arrivals(trace_path, address, visits):
    """(waypoint, (red, green, blue)) at each arrival, from the trace."""
    rows = [r for r in trace_rows(trace_path) if r["address"] == address]
    return [(k, (int(rows[i]["red"]), int(rows[i]["green"]), int(rows[i]["blue"]))) for i, k in visits
            if i < len(rows)]


def shows_colour(levels, colour):
    lit = [v for v, on in zip(levels, CHANNELS[colour]) if on]
    dark = [v for v, on in zip(levels, CHANNELS[colour]) if not on]
    return min(lit) > max(dark)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pc-waypoints-")
    course = os.path.join(work, "course.txt")
    with open(course, "w") as f:
        f.write(FILE_TEXT)
    course_options = ["--waypoints", course, "--reach", str(REACH_PX)]
    failures = []
    with ArenaRun(args.simulator, work, sim_options=["--no-view"] + course_options) as run:
        drive(args, run, course_options, failures)
    if failures:
        for f in failures:
            print("FAIL: " + f)
        show_outputs("waypoints", [("positioncontrol", run.program_log), ("arena-sim", run.sim_log)], 3000)
    return finish(work, failures)


def drive(args, run, course_options, failures):
    trace = run.trace
    points = [(x, y) for x, y, _ in WAYPOINTS]
    address = run.address
    if address is None:
        failures.append("arena-sim did not print its robot's radio address")
        return
    program = run.start_program(args.program, ["--address", address] + course_options)

    def in_turn():
        return corners_in_turn(corner_visits(poses(trace, address), points, REACH_PX), 0, len(points))

    wait_for(lambda: in_turn() >= len(points) or program.poll() is not None, LAP_TIMEOUT_S, 0.5)
    reached = in_turn()
    print("%d of %d waypoints reached in turn from waypoint 0" % (reached, len(points)))
    if reached < len(points):
        failures.append("the robot reached only %d of the %d waypoints in turn within %.0f s"
                        % (reached, len(points), LAP_TIMEOUT_S))
    visits = corner_visits(poses(trace, address), points, REACH_PX)
    for k, levels in led_at_arrivals(trace, address, visits):
        if not shows_colour(levels, WAYPOINTS[k][2]):
            failures.append("at waypoint %d the LED was %s, not %s" % (k, levels, WAYPOINTS[k][2]))
    quit_with_q(program, failures)
    verdict = run.verdict()
    if "robot %s: tracked as particle 0, waypoints in turn from waypoint 0: " % address not in verdict or \
            "robot %s: laps 0," % address in verdict:
        failures.append("arena-sim's verdict does not count a lap of the six waypoints")

if __name__ == "__main__":
    sys.exit(main())
