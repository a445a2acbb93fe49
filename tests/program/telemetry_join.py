#!/usr/bin/env python3
"""The program's telemetry joins arena-sim's trace, and a run folder plots.

An ideal run (no noise, no latency, no drops) of positioncontrol --telemetry against
arena-sim, the robot driving for DRIVE_S. The telemetry and the trace are joined on
(frame, address): of the frames between the first and the last `driving` row, at
least 90 % have a telemetry row, and over those rows the median distance between the
centre the controller believed and the true one is at most 3 px. Then
tools/plot-run.py draws the run folder: a non-empty PNG whose axes are the expected
ones (no pixel comparison), and its waypoints labelled by their file index; started
by a Python that cannot import matplotlib (this one with -S), it draws all the same
with one that can and names it. Skipped (not failed) when this Python lacks
matplotlib: CMake runs the test with one that has it where there is one.
"""
import argparse
import csv
import importlib.util
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

from arena_run import ArenaRun, quit_with_q, wait_for

DRIVE_S = 20.0
START_TIMEOUT_S = 30.0
MIN_COVERAGE = 0.9
MAX_MEDIAN_PX = 3.0


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def join(telemetry_rows, trace_rows, address):
    """(coverage, median distance [px], rows joined) of the robot's driving span."""
    true_centre = {int(r["frame"]): (float(r["x_px"]), float(r["y_px"]))
                   for r in trace_rows if r["address"] == address}
    rows = [r for r in telemetry_rows if r["address"] == address]
    driving = [int(r["frame"]) for r in rows if r["state"] == "driving"]
    if not driving:
        return 0.0, None, 0
    first, last = driving[0], driving[-1]
    span = [r for r in rows if first <= int(r["frame"]) <= last]
    frames = {int(r["frame"]) for r in span}
    distances = [math.hypot(float(r["x_px"]) - true_centre[int(r["frame"])][0],
                            float(r["y_px"]) - true_centre[int(r["frame"])][1])
                 for r in span if int(r["frame"]) in true_centre]
    coverage = len(frames) / float(last - first + 1)
    return coverage, (statistics.median(distances) if distances else None), len(distances)


# A robot started toward waypoint 2 of a course whose waypoints 0 and 4 are one point:
# (index, x, y) in the order it heads for them, and the labels at each point.
COURSE_OF_FIVE = [(2, 425, 325), (3, 225, 325), (4, 325, 250), (0, 325, 250), (1, 225, 175)]
WAYPOINT_LABELS = {(225, 175): "1", (425, 325): "2", (225, 325): "3", (325, 250): "0 4"}


def waypoint_labels(plot_run, folder):
    """{(x, y): label} of the waypoints plot_run draws for a telemetry of COURSE_OF_FIVE."""
    os.makedirs(folder)
    with open(os.path.join(folder, "telemetry.csv"), "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["time_s", "frame", "address", "state", "x_px", "y_px", "target", "target_x_px",
                      "target_y_px", "dist_px", "left", "right"])
        for n, (k, x, y) in enumerate(COURSE_OF_FIVE):
            out.writerow([n, n, 3456, "driving", x - 30, y, k, x, y, 30.0, 40, 40])
    figure = plot_run.draw(folder)
    path = next(ax for ax in figure.axes if ax.get_title() == "robot 3456: path")
    return {tuple(int(v) for v in t.xy): t.get_text() for t in path.texts}


def check_plot(plot_tool, run_dir):
    """Failures of the plot tool on the run folder; None when matplotlib is missing."""
    if importlib.util.find_spec("matplotlib") is None:
        return None
    done = subprocess.run([sys.executable, "-B", plot_tool, run_dir], capture_output=True, text=True,
                          timeout=120)
    png = os.path.join(run_dir, "run-plot.png")
    failures = []
    if done.returncode != 0:
        failures.append("plot-run.py failed (%d): %s" % (done.returncode, done.stderr[-500:]))
    if not os.path.exists(png) or os.path.getsize(png) < 1000:
        failures.append("plot-run.py wrote no PNG")
    elif png not in done.stdout:
        failures.append("plot-run.py did not name the file it wrote")
    spec = importlib.util.spec_from_file_location("plot_run", plot_tool)
    plot_run = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(plot_run)
    figure = plot_run.draw(run_dir)
    labels = [(ax.get_title(), ax.get_xlabel(), ax.get_ylabel()) for ax in figure.axes]
    expected = [("robot 3456: path", "x [px]", "y [px]"),
                ("robot 3456: distance to target", "time [s]", "distance [px]"),
                ("robot 3456: wheel commands", "time [s]", "command")]
    for e in expected:
        if e not in labels:
            failures.append("the plot has no axes %s (it has %s)" % (e, labels))
    labels = waypoint_labels(plot_run, os.path.join(run_dir, "course-of-five"))
    if labels != WAYPOINT_LABELS:
        failures.append("the waypoints are labelled %s, not %s" % (labels, WAYPOINT_LABELS))
    # Without site-packages matplotlib is not found: the tool finds a Python that has it.
    other = os.path.join(run_dir, "run-plot-again.png")
    done = subprocess.run([sys.executable, "-S", "-B", plot_tool, run_dir, "--out", other], capture_output=True,
                          text=True, timeout=120)
    if done.returncode != 0 or not os.path.exists(other) or "drawn by " not in done.stdout:
        failures.append("plot-run.py started without matplotlib: status %d, said %r %r"
                        % (done.returncode, done.stdout[-300:], done.stderr[-300:]))
    else:
        print(done.stdout.strip())
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--plot-tool", required=True)
    args = parser.parse_args()

    failures = []
    # The folder is a run folder as tools/plot-run.py reads it.
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-telemetry-"), trace_name="arena-trace",
                  sim_options=["--no-view"]) as run:
        drive(args, run, failures)
    return run.report("telemetry", failures)


def drive(args, run, failures):
    telemetry = os.path.join(run.dir, "telemetry.csv")
    address = run.address
    if address is None:
        failures.append("arena-sim did not start")
        return
    program = run.start_program(args.program, ["--address", address, "--telemetry", telemetry])
    if not wait_for(lambda: "speed factor" in run.said() or program.poll() is not None, START_TIMEOUT_S):
        failures.append("the robot was not driven within %.0f s" % START_TIMEOUT_S)
    time.sleep(DRIVE_S)  # the drive itself: the run's length, no wait for an event
    quit_with_q(program, failures)
    if run.last_commands() != (0, 0, 0, 0, 0):
        failures.append("the robot was not left with wheels 0 and LEDs 0")
    rows = read_csv(telemetry)
    coverage, median, joined = join(rows, read_csv(run.trace), address)
    print("telemetry rows %d, joined %d, coverage %.3f, median distance %s px"
          % (len(rows), joined, coverage, "%.2f" % median if median is not None else "-"))
    if coverage < MIN_COVERAGE:
        failures.append("only %.1f %% of the driving frames have a telemetry row" % (100 * coverage))
    if median is None or median > MAX_MEDIAN_PX:
        failures.append("median distance believed-true centre %s px, at most %.1f expected"
                        % (median, MAX_MEDIAN_PX))
    plot = check_plot(args.plot_tool, run.dir)
    if plot is None:
        print("plot tool not tried: %s has no matplotlib (python3-matplotlib)" % sys.executable)
    else:
        failures += plot

if __name__ == "__main__":
    sys.exit(main())
