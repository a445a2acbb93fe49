#!/usr/bin/env python3
"""The motion goals measured against arena-sim, as long real-time runs (arena-sim has
no faster-than-real-time mode, so a 5-minute case takes 5 minutes plus start-up).

  tools/motion-goals.py --program BUILD/app/positioncontrol \\
      --simulator BUILD/sim/arena-sim [--cases facing270,four-ideal,...] \\
      [--out DIR] [--netns] [--program-args "--heading camera"] [--scale 1.0] \\
      [--repeat N] [--telemetry]

Every case runs its own arena-sim (no live view) and positioncontrol on free ports;
the cases run at once, each in a network namespace of its own with --netns. The
figures come from the simulator's trace (true poses, 30 frames a second) over the
driving window only: driving starts at the first wheel command of any robot that is
neither 0 0 nor the start-up spin -20 20, and lasts the case's driving time.

  corners   waypoints reached in turn from each robot's own start waypoint (55 px)
  laps      laps as the simulator's verdict counts them (the four waypoints in turn)
  contacts  robot-robot touches begun (centres closer than one diameter + 0.5 px),
            in all and after the first 10 s of driving; wall touches begun
  outside   seconds a robot's centre spent more than 1.5 robot diameters outside the
            waypoints' box (30 px for the default 20 px robot; 60 px in four-large,
            whose 40 px robots swing out twice as far round a corner), counted from
            its first entry into the box, as the simulator's verdict counts it
  run-aways excursions beyond that margin (each one counted once), the symptom of a
            robot driving off with a wrong heading

Each run of a case has a seed of its own (run k: --seed k). Cases with a course of
their own pass it to both programs with --waypoints; four-large is the 1280x960 image
at 0.1125 cm/px (40 px robots); thirty also reports whether the program printed the
capacity line (expected_line).

--scale shortens every driving time by that factor, for a quick look; the goals are
stated for --scale 1. The output is one table row per case, and the files of every
run stay in --out.
"""
import argparse
import csv
import json
import math
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from arena_run import CORNERS, REACH_PX, free_port, program_env, read_text, stop, wait_for  # noqa: E402

RECTANGLE = CORNERS
# Two legs crossing in the middle, a little off the example course of the issue, so
# the checks do not rest on the course the tuning saw.
BOW_TIE = [(215, 160, "red"), (430, 335, "green"), (430, 160, "blue"), (215, 335, "yellow")]
BOX_MARGIN_DIAMETERS = 1.5
ROBOT_DIAMETER_CM = 4.5
SPIN = (-20, 20)
HEAVY = ["--realistic", "--latency", "5", "--noise", "2", "--drop", "0.1", "--wheel-mismatch", "0.05",
         "--radio-loss", "0.05", "--extra-particles", "10"]


def case(robots, drive_s, sim_args=(), course=None, image=(640, 480), cm_per_px=0.225,
         expect_line=None):
    """One named condition: the fleet, its driving time, the simulator's options, the
    course (None: the rectangle both programs default to), the image and its scale,
    and a line the program must print (a regular expression) or None."""
    return {"robots": robots, "drive_s": drive_s, "sim_args": list(sim_args), "course": course,
            "image": image, "cm_per_px": cm_per_px, "expect_line": expect_line}


CASES = {
    "facing270": case(1, 30, ["--start", "320,250,270"]),
    "facing315": case(1, 30, ["--start", "320,250,315"]),
    "four-ideal": case(4, 300),
    "four-realistic": case(4, 300, ["--realistic"]),
    "ten-ideal": case(10, 180),
    "soak-realistic": case(4, 1200, ["--realistic"]),
    "four-noise2": case(4, 180, ["--realistic", "--noise", "2"]),
    "four-plain-noise2": case(4, 180, ["--noise", "2"]),
    "four-noise3": case(4, 180, ["--noise", "3"]),
    "four-heavy": case(4, 180, HEAVY),
    "four-latency5": case(4, 90, ["--latency", "5"]),
    "ten-realistic": case(10, 180, ["--realistic"]),
    "twenty": case(20, 180),
    "thirty": case(30, 180, expect_line=r"fit the course"),
    "four-crossing": case(4, 180, course=BOW_TIE),
    "four-large": case(4, 90, image=(1280, 960), cm_per_px=0.1125,
                       course=[(450, 350), (850, 350), (850, 650), (450, 650)]),
}


class Waypoints:
    """The verdict's waypoint tracker (sim/Verdict.cpp) over trace rows: waypoints by
    their index in turn, the next in turn first where several are within reach."""

    def __init__(self, points=RECTANGLE):
        self.points = points
        self.visits = []
        self.in_turn = 0
        self.laps = 0

    def reaches(self, k, x, y):
        cx, cy = self.points[k]
        return (x - cx) ** 2 + (y - cy) ** 2 <= REACH_PX ** 2

    def observe(self, x, y):
        count = len(self.points)
        last = self.visits[-1] if self.visits else -1
        first = 0 if last < 0 else (last + 1) % count
        reached = next((k for k in ((first + n) % count for n in range(count))
                        if k != last and self.reaches(k, x, y)), -1)
        if reached < 0 or (last >= 0 and reached != first and self.reaches(last, x, y)):
            return
        self.in_turn = self.in_turn + 1 if last >= 0 and reached == first else 1
        self.visits.append(reached)
        if self.in_turn == count:
            self.laps += 1
            self.in_turn = 0

    def in_turn_from(self, start):
        reached = 0
        for k in self.visits:
            if k == (start + reached) % len(self.points):
                reached += 1
        return reached


def analyse(trace_path, drive_s, particles, course=RECTANGLE, image=(640, 480), diameter_px=20.0):
    """Figures of one run's trace over its driving window."""
    corner_xy = [(c[0], c[1]) for c in course]
    wall_w, wall_h = float(image[0]), float(image[1])
    frames = {}  # time -> {address: (x, y, left, right)}
    order = []
    with open(trace_path, newline="") as f:
        for r in csv.DictReader(f):
            if r["frame"] == "end" or r.get("blue") in (None, ""):
                continue
            t = float(r["time_s"])
            if t not in frames:
                frames[t] = {}
                order.append(t)
            frames[t][r["address"]] = (float(r["x_px"]), float(r["y_px"]),
                                       int(float(r["left"])), int(float(r["right"])))
    start = None
    for t in order:
        if any((l, rr) not in ((0, 0), SPIN) for (_, _, l, rr) in frames[t].values()):
            start = t
            break
    if start is None:
        return None
    margin = BOX_MARGIN_DIAMETERS * diameter_px
    xs = [c[0] for c in corner_xy]
    ys = [c[1] for c in corner_xy]
    box = (min(xs), min(ys), max(xs), max(ys))
    addresses = sorted(frames[order[0]].keys())
    corners = {a: Waypoints(corner_xy) for a in addresses}
    entered = {a: False for a in addresses}
    outside = {a: False for a in addresses}
    outside_s = {a: 0.0 for a in addresses}
    runaways = {a: 0 for a in addresses}
    wall_touch = {a: False for a in addresses}
    walls = {a: 0 for a in addresses}
    pair_touch = {}
    contacts = contacts_late = 0
    prev_t = None
    end = start + drive_s
    for t in order:
        if t < start:
            continue
        if t > end:
            break
        dt = 0.0 if prev_t is None else t - prev_t
        prev_t = t
        rows = frames[t]
        for a in addresses:
            if a not in rows:
                continue
            x, y = rows[a][0], rows[a][1]
            corners[a].observe(x, y)
            inside_box = box[0] <= x <= box[2] and box[1] <= y <= box[3]
            if inside_box:
                entered[a] = True
            far = (x < box[0] - margin or x > box[2] + margin or
                   y < box[1] - margin or y > box[3] + margin)
            if entered[a] and far:
                outside_s[a] += dt
                if not outside[a]:
                    runaways[a] += 1
            outside[a] = entered[a] and far
            r = diameter_px / 2
            touching = x <= r + 0.5 or y <= r + 0.5 or x >= wall_w - r - 0.5 or y >= wall_h - r - 0.5
            if touching and not wall_touch[a]:
                walls[a] += 1
            wall_touch[a] = touching
        for i, a in enumerate(addresses):
            for b in addresses[i + 1:]:
                if a not in rows or b not in rows:
                    continue
                d = math.hypot(rows[a][0] - rows[b][0], rows[a][1] - rows[b][1])
                touching = d <= diameter_px + 0.5
                if touching and not pair_touch.get((a, b)):
                    contacts += 1
                    if t - start >= 10.0:
                        contacts_late += 1
                pair_touch[(a, b)] = touching
    minutes = drive_s / 60.0
    in_turn = [corners[a].in_turn_from(particles.get(a, 0) % len(corner_xy)) for a in addresses]
    laps = [corners[a].laps for a in addresses]
    return {
        "robots": len(addresses),
        "drive_s": drive_s,
        "corners_in_turn_min": min(in_turn),
        "laps_per_min_per_robot": sum(laps) / len(laps) / minutes,
        "laps_min_robot": min(laps),
        "robot_contacts": contacts,
        "robot_contacts_after_10s": contacts_late,
        "wall_contacts": sum(walls.values()),
        "outside_s": sum(outside_s.values()),
        "runaways": sum(runaways.values()),
    }


def particles_of(program_log, robots):
    import re
    lines = re.findall(r"robot addr=(\d+), particle id=(\d+)", read_text(program_log))
    return {a: int(p) for a, p in lines[-robots:]}


def drive_started(trace_path):
    """True once the trace shows a driving wheel command (read from its end)."""
    try:
        with open(trace_path, "rb") as f:
            f.seek(0, 2)
            size = f.tell()
            f.seek(max(0, size - 20000))
            tail = f.read().decode(errors="replace").splitlines()[1:]
    except FileNotFoundError:
        return False
    for line in tail:
        fields = line.split(",")
        if len(fields) < 8 or fields[1] == "end":
            continue
        try:
            l, r = int(float(fields[6])), int(float(fields[7]))
        except ValueError:
            continue
        if (l, r) not in ((0, 0), SPIN):
            return True
    return False


def case_of(run_name):
    """The case a run is of: "ten-ideal.2" is the second run of ten-ideal."""
    return run_name.split(".")[0]


def seed_of(run_name):
    """Each run of a case its own seed: "ten-ideal.2" is seed 2."""
    parts = run_name.split(".")
    return parts[1] if len(parts) > 1 else "1"


def run_case(name, args):
    c = CASES[case_of(name)]
    robots, sim_args = c["robots"], list(c["sim_args"])
    drive_s = c["drive_s"] * args.scale
    work = os.path.join(args.out, name)
    os.makedirs(work, exist_ok=True)
    course = c["course"] or RECTANGLE
    place_args = []
    if c["course"]:
        course_file = os.path.join(work, "course.txt")
        with open(course_file, "w") as f:
            for w in c["course"]:
                f.write(" ".join(str(v) for v in w) + "\n")
        place_args += ["--waypoints", course_file]
    if c["image"] != (640, 480):
        place_args += ["--image", "%dx%d" % c["image"]]
    sim_args += place_args + ["--seed", seed_of(name)]
    if c["cm_per_px"] != 0.225:
        sim_args += ["--scale", str(c["cm_per_px"])]
    trace = os.path.join(work, "trace.csv")
    sim_log = os.path.join(work, "arena-sim.log")
    prog_log = os.path.join(work, "positioncontrol.log")
    tport, rport = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM)
    with open(sim_log, "w") as log:
        sim = subprocess.Popen([args.simulator, "--port", str(tport), "--radio-port", str(rport),
                                "--trace", trace, "--svg", os.path.join(work, "trace.svg"),
                                "--no-view", "--robots", str(robots)] + sim_args,
                               stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    program = None
    try:
        wait_for(lambda: "radio address" in read_text(sim_log) or sim.poll() is not None, 10.0)
        addresses = ",".join(str(3456 + k) for k in range(robots))
        with open(prog_log, "w") as out:
            program = subprocess.Popen(
                [args.program, "--robots", str(robots), "--address", addresses,
                 "--tracker-port", str(tport)] + place_args + args.program_args.split()
                + (["--telemetry", os.path.join(work, "telemetry.csv")] if args.telemetry else []),
                stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT, env=program_env(rport))
        wait_for(lambda: drive_started(trace) or program.poll() is not None, 120.0, 0.5)
        time.sleep(drive_s + 2.0)
        if program.poll() is None:
            program.stdin.write(b"q")
            program.stdin.flush()
            try:
                program.wait(15)
            except subprocess.TimeoutExpired:
                pass
    finally:
        if program is not None:
            stop(program, signal.SIGTERM, 5)
        time.sleep(0.3)
        stop(sim, signal.SIGINT, 20)
    diameter_px = ROBOT_DIAMETER_CM / c["cm_per_px"]
    figures = analyse(trace, drive_s, particles_of(prog_log, robots), course, c["image"],
                      diameter_px) or {"error": "never drove"}
    figures["case"] = name
    if c["expect_line"]:
        import re
        figures["expected_line"] = bool(re.search(c["expect_line"], read_text(prog_log)))
    verdict = read_text(sim_log)
    figures["verdict"] = [l for l in verdict.splitlines() if "contacts" in l or "outside" in l]
    with open(os.path.join(work, "figures.json"), "w") as f:
        json.dump(figures, f, indent=1)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--out", default=None)
    parser.add_argument("--netns", action="store_true",
                        help="each case in a network namespace of its own (unshare -n)")
    parser.add_argument("--program-args", default="")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--repeat", type=int, default=1, help="runs of each case, all at once")
    parser.add_argument("--telemetry", action="store_true",
                        help="keep the program's telemetry.csv in each run's folder")
    parser.add_argument("--one", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.out = args.out or tempfile.mkdtemp(prefix="motion-goals-")
    if args.one:
        run_case(args.one, args)
        return 0
    cases = [n for n in args.cases.split(",") if n]
    for n in cases:
        if n not in CASES:
            parser.error("unknown case %s (cases: %s)" % (n, ", ".join(CASES)))
    names = cases if args.repeat <= 1 else ["%s.%d" % (n, k + 1) for n in cases for k in range(args.repeat)]
    procs = []
    for n in names:
        cmd = [sys.executable, "-B", os.path.abspath(__file__), "--one", n, "--program", args.program,
               "--simulator", args.simulator, "--out", args.out, "--program-args=" + args.program_args,
               "--scale", str(args.scale)] + (["--telemetry"] if args.telemetry else [])
        if args.netns:
            cmd = ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"] + cmd
        procs.append(subprocess.Popen(cmd))
    for p in procs:
        p.wait()
    keys = ["corners_in_turn_min", "laps_per_min_per_robot", "robot_contacts", "robot_contacts_after_10s",
            "wall_contacts", "outside_s", "runaways", "expected_line"]
    print("| case | " + " | ".join(keys) + " |")
    print("|---" * (len(keys) + 1) + "|")
    for n in names:
        try:
            with open(os.path.join(args.out, n, "figures.json")) as f:
                fig = json.load(f)
        except FileNotFoundError:
            print("| %s | no result |" % n)
            continue
        cells = []
        for k in keys:
            v = fig.get(k, "-")
            cells.append("%.2f" % v if isinstance(v, float) else str(v))
        print("| %s | %s |" % (n, " | ".join(cells)))
    print("files: " + args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
