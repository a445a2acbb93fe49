#!/usr/bin/env python3
"""How far the controller's believed poses were from the true ones: joins a run
folder's telemetry.csv (positioncontrol --telemetry) with arena-sim's trace.csv on
(frame, address) and prints the centre and heading errors (median, p90, p99) over
the rows in which the robot was driving.

  tools/pose-errors.py [--lead-frames N] RUN_DIR [RUN_DIR ...]

A telemetry row names the frame its light was captured in; the command it led to
acts some frames later. --lead-frames N compares each row with the true pose N
frames after its own (the simulator's --latency, so the truth at the time the
command acts); 0 compares with the pose at capture. Run folders as
tools/motion-goals.py --telemetry leaves them; several folders are pooled.
"""
import argparse
import csv
import math
import os
import sys


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def percentile(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    k = min(len(s) - 1, max(0, int(math.ceil(p / 100.0 * len(s))) - 1))
    return s[k]


def errors(run_dir, lead):
    truth = {}
    for r in read_csv(os.path.join(run_dir, "trace.csv")):
        truth[(int(r["frame"]), r["address"])] = (float(r["x_px"]), float(r["y_px"]), float(r["heading_deg"]))
    centre, heading = [], []
    for r in read_csv(os.path.join(run_dir, "telemetry.csv")):
        if r["state"] != "driving":
            continue
        t = truth.get((int(r["frame"]) + lead, r["address"]))
        if t is None:
            continue
        centre.append(math.hypot(float(r["x_px"]) - t[0], float(r["y_px"]) - t[1]))
        d = (float(r["heading_deg"]) - t[2] + 180.0) % 360.0 - 180.0
        heading.append(abs(d))
    return centre, heading


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--lead-frames", type=int, default=0)
    parser.add_argument("runs", nargs="+")
    args = parser.parse_args()
    centre, heading = [], []
    for run in args.runs:
        c, h = errors(run, args.lead_frames)
        centre += c
        heading += h
    if not centre:
        print("no driving rows joined the trace", file=sys.stderr)
        return 1
    print("rows %d; centre px median %.1f p90 %.1f p99 %.1f; heading deg median %.1f p90 %.1f p99 %.1f" % (
        len(centre), percentile(centre, 50), percentile(centre, 90), percentile(centre, 99),
        percentile(heading, 50), percentile(heading, 90), percentile(heading, 99)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
