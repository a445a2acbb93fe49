#!/usr/bin/env python3
"""The original control cycle, run as a user would reach it: positioncontrol with
exactly --heading camera --no-spacing-guard --progress fleet --cycle receive (and its
CSV log and telemetry) drives two robots in arena-sim, whose frames carry 20 extra
particles, for about 12 s. Checked from the program's own outputs:

- every log row's wheels are the original wheel law of that row's distance and
  rotation (stop within 55 px; otherwise speed from the distance, turn from the
  rotation, truncated), with the thresholds the program printed at start: no safety
  filter, run-away rule or prediction changed a command;
- the targets of both robots change in the same cycles, each to its next corner (the
  fleet's shared step), and at least one step was taken;
- there are more control cycles than frames over the time they ran (the frames
  their telemetry rows name): a frame of 22 particles is more than one receive of
  at most 300 bytes, and each receive with data is a cycle (one per frame would be
  the frame cycle);
- every telemetry row names the camera as its heading's source.

The log's distance and rotation have two decimals: a row passes when the law gives
its wheels anywhere within that rounding. Every wait is bounded.
"""
import argparse
import csv
import math
import os
import re
import sys
import tempfile
import time

from arena_run import ArenaRun, quit_with_q, robot_driven, wait_for

ROBOTS = 2
OPTIONS = ["--heading", "camera", "--no-spacing-guard", "--progress", "fleet", "--cycle", "receive"]
DRIVE_S = 12.0
# The original constants: speeds in wheel units, the rotation gain, the arrival [px].
BASE_SPEED, MAX_SPEED, K_ROT, REACH_PX = 20, 50, 0.1, 55.0
CORNERS = [(225, 175), (425, 175), (425, 325), (225, 325)]


def trunc(v):
    return int(v)  # toward zero


def wheel_law(dist, rot, low_thr, factor):
    desired = trunc(BASE_SPEED + (dist - low_thr) * factor)
    desired = min(desired, MAX_SPEED)
    desired = max(desired, BASE_SPEED)
    if dist <= REACH_PX:
        return 0, 0
    k = (desired - BASE_SPEED) / (MAX_SPEED - BASE_SPEED) * K_ROT + K_ROT
    forward = desired + BASE_SPEED * math.cos(rot / 180 * 3.141592653589793)
    turn = trunc(rot * k)
    clamp = lambda w: max(-100, min(100, w))
    return clamp(trunc(forward - turn)), clamp(trunc(forward + turn))


def law_allows(dist, rot, wheels, low_thr, factor):
    """True when the law gives these wheels for some distance and rotation that print
    as the logged ones (two decimals)."""
    return any(wheel_law(dist + dd, rot + dr, low_thr, factor) == wheels
               for dd in (-0.005, 0.0, 0.005) for dr in (-0.005, 0.0, 0.005))


def printed_number(program_log, label):
    m = re.search(r"^%s\s*=\s*([-0-9.]+)" % re.escape(label), program_log, re.M)
    return float(m.group(1)) if m else None


def check_log(csv_path, low_thr, factor):
    failures = []
    with open(csv_path, newline="") as f:
        rows = list(csv.DictReader(f))
    cycles = [rows[k:k + ROBOTS] for k in range(0, len(rows) - len(rows) % ROBOTS, ROBOTS)]
    off_law = []
    for row in rows:
        wheels = (int(row["l"]), int(row["r"]))
        if not law_allows(float(row["targetDist"]), float(row["rotToTarget"]), wheels, low_thr, factor):
            off_law.append(row)
    if off_law:
        r = off_law[0]
        failures.append("%d of %d log rows are not the wheel law of their distance and rotation, "
                        "the first: robot %s dist %s rot %s wheels %s %s (law: %s)"
                        % (len(off_law), len(rows), r["id"].strip(), r["targetDist"].strip(),
                           r["rotToTarget"].strip(), r["l"].strip(), r["r"].strip(),
                           wheel_law(float(r["targetDist"]), float(r["rotToTarget"]), low_thr, factor)))
    steps = 0
    for before, after in zip(cycles, cycles[1:]):
        moved = [(int(a["targetX"]), int(a["targetY"])) != (int(b["targetX"]), int(b["targetY"]))
                 for b, a in zip(before, after)]
        if not any(moved):
            continue
        steps += 1
        nexts = [CORNERS[(CORNERS.index((int(b["targetX"]), int(b["targetY"]))) + 1) % 4]
                 == (int(a["targetX"]), int(a["targetY"])) for b, a in zip(before, after)]
        if not all(moved) or not all(nexts):
            failures.append("a step moved robots %s on alone or not to their next corners (targets %s -> %s)"
                            % ([i for i, m in enumerate(moved) if m],
                               [(b["targetX"].strip(), b["targetY"].strip()) for b in before],
                               [(a["targetX"].strip(), a["targetY"].strip()) for a in after]))
            break
    if steps == 0:
        failures.append("no step in %d cycles" % len(cycles))
    return failures, len(cycles)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()

    failures = []
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-exact-cycle-"), robots=ROBOTS,
                  sim_options=["--extra-particles", "20", "--no-view"]) as run:
        drive(args, run, failures)
    return run.report("exact_cycle", failures, passed="the original cycle's run passed")


def drive(args, run, failures):
    if len(run.addresses) != ROBOTS:
        failures.append("arena-sim did not print %d radio addresses" % ROBOTS)
        return
    csv_log = os.path.join(run.dir, "log.csv")
    telemetry = os.path.join(run.dir, "telemetry.csv")
    program = run.start_program(args.program, ["--robots", str(ROBOTS), "--address", ",".join(run.addresses),
                                               "--log", csv_log, "--telemetry", telemetry] + OPTIONS)
    if not wait_for(lambda: robot_driven(run.program_log, run.trace) or program.poll() is not None, 60.0, 0.5) \
            or program.poll() is not None:
        failures.append("the robots never drove")
        return
    time.sleep(DRIVE_S)
    quit_with_q(program, failures)
    run.verdict()

    text = run.said()
    low_thr = printed_number(text, "low speed thr")
    factor = printed_number(text, "speed factor")
    if low_thr is None or factor is None or not os.path.exists(csv_log):
        failures.append("no thresholds printed or no CSV log written")
        return
    log_failures, cycles = check_log(csv_log, low_thr, factor)
    failures += log_failures
    with open(telemetry, newline="") as f:
        rows = list(csv.DictReader(f))
    # The telemetry is written by the control cycles only: its frames span the time
    # the log covers, however long identification took.
    seen = [int(r["frame"]) for r in rows]
    frames = max(seen) - min(seen) + 1 if seen else 0
    print("%d control cycles over %d frames" % (cycles, frames))
    if cycles <= frames:
        failures.append("%d control cycles over %d frames: not a cycle per receive" % (cycles, frames))
    sources = {r["heading_source"] for r in rows}
    if sources != {"camera"}:
        failures.append("heading sources %s, expected the camera alone" % sorted(sources))


if __name__ == "__main__":
    sys.exit(main())
