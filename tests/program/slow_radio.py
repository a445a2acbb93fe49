#!/usr/bin/env python3
"""Radio libraries as slow as real ones can be (a test library in front of the
simulated one, the 15 operations only, so the link is unsupervised), with the real
program and arena-sim. Each case has its own simulator on free ports, all at once:

- every call takes 20 ms (one robot), or 3 ms (five robots): the frame behind every
  telemetry row with turning wheels is at most 0.5 s old when the row is written, no
  robot touches a wall or another robot, q ends the run with status 0;
- with 100 particles in view the library counts at most 1.5 setLeftSpeed calls per
  robot per frame;
- setLeftSpeed of one of two robots hangs for 3 s while they drive: the screen names
  the call, and q ends the run with status 3 (3 s allowed);
- q while identification spins the robot (calls without delay) ends the run with
  status 0 and the robot stopped (3 s allowed; the phase would last 2 s more).

A frame's age is measured against the simulator's trace: the trace stamps each frame
with the simulator's clock, the telemetry each row with the program's; the smallest
difference over the run (a row written right after its frame) is taken as the
offset between the two clocks.
"""
import argparse
import csv
import os
import re
import sys
import tempfile
import threading
import time

from arena_run import ArenaRun, finish, last_commands, read_text, show_outputs, trace_rows, wait_for

START_TIMEOUT_S = 60.0
MAX_ROW_AGE_S = 0.5


def read_csv(path):
    try:
        with open(path, newline="") as f:
            return [r for r in csv.DictReader(f) if r.get("blue") not in (None, "")]
    except FileNotFoundError:
        return []


def driving(trace_path):
    """True once a robot got a wheel command that is neither a stop nor a spin."""
    return any(int(float(r["left"])) != -int(float(r["right"])) for r in trace_rows(trace_path)[-40:])


class Run(ArenaRun):
    def __init__(self, args, work, name, robots, sim_extra=()):
        ArenaRun.__init__(self, args.simulator, os.path.join(work, name), robots, ["--no-view"] + list(sim_extra),
                          duration_s=150)
        self.args = args
        self.name = name
        self.telemetry = os.path.join(self.dir, "telemetry.csv")
        self.counts = os.path.join(self.dir, "counts.txt")
        self.start_simulator()

    def start_program(self, env_extra):
        if len(self.addresses) != self.robots:
            return False
        env = env_extra(self.addresses) if callable(env_extra) else dict(env_extra)
        env["PC_TEST_RADIO_COUNTS"] = self.counts
        ArenaRun.start_program(self, self.args.program,
                               ["--robots", str(self.robots), "--address", ",".join(self.addresses),
                                "--radio-library", self.args.slow_radio, "--telemetry", self.telemetry], env=env)
        return True


def start_and_drive(run, env_extra, failures):
    if not run.start_program(env_extra):
        failures.append("arena-sim did not print %d radio addresses" % run.robots)
        return False
    if not wait_for(lambda: driving(run.trace) or run.program.poll() is not None, START_TIMEOUT_S, 0.5):
        failures.append("the robots never started driving")
        return False
    return True


def row_ages(run):
    """Per telemetry row with turning wheels: how old its frame was when it was written [s]."""
    frame_time = {}
    for r in read_csv(run.trace):
        frame_time.setdefault(int(r["frame"]), float(r["time_s"]))
    diffs = []
    for r in read_csv(run.telemetry):
        if r.get("frame") in (None, "") or int(r["frame"]) not in frame_time:
            continue
        turning = int(float(r["left"])) != 0 or int(float(r["right"])) != 0
        diffs.append((float(r["time_s"]) - frame_time[int(r["frame"])], turning))
    if not diffs:
        return []
    offset = min(d for d, _ in diffs)
    return [d - offset for d, turning in diffs if turning]


def no_contacts(run, verdict, failures):
    for address in run.addresses:
        m = re.search(r"^robot %s: laps \d+, wall contacts (\d+), robot contacts (\d+)" % address, verdict, re.M)
        if m is None:
            failures.append("no verdict for robot %s" % address)
        elif m.group(1) != "0" or m.group(2) != "0":
            failures.append("robot %s: %s wall and %s robot contacts" % (address, m.group(1), m.group(2)))


def slow_calls(run, call_ms, drive_s):
    failures = []
    if start_and_drive(run, {"PC_TEST_RADIO_CALL_MS": str(call_ms)}, failures):
        time.sleep(drive_s)
        status = run.quit(10)
        if status != 0:
            failures.append("exit status %s after q, expected 0" % status)
        ages = row_ages(run)
        if not ages:
            failures.append("no telemetry row with turning wheels")
        elif max(ages) > MAX_ROW_AGE_S:
            failures.append("a row with turning wheels had a frame %.2f s old (%d of %d rows over %.1f s)"
                            % (max(ages), sum(a > MAX_ROW_AGE_S for a in ages), len(ages), MAX_ROW_AGE_S))
        else:
            print("%s: oldest frame behind a turning row %.3f s over %d rows" % (run.name, max(ages), len(ages)))
        no_contacts(run, run.verdict(), failures)
    return failures


def many_particles(run):
    failures = []
    if start_and_drive(run, {}, failures):
        first = max(int(r["frame"]) for r in read_csv(run.trace))
        time.sleep(10)
        status = run.quit(10)
        if status != 0:
            failures.append("exit status %s after q, expected 0" % status)
        frames = max(int(r["frame"]) for r in read_csv(run.trace)) - first
        counts = {}
        for line in read_text(run.counts).splitlines():
            op, address, calls = line.split()
            counts[(op, address)] = int(calls)
        for address in run.addresses:
            # From the first driving frame; identification's few calls are counted too.
            calls = counts.get(("setLeftSpeed", address), 0)
            per_frame = calls / float(frames) if frames else 0.0
            print("%s: %d setLeftSpeed calls over about %d frames, %.2f a frame"
                  % (run.name, calls, frames, per_frame))
            if frames == 0 or per_frame > 1.5:
                failures.append("robot %s: %.2f setLeftSpeed calls a frame, at most 1.5 expected" % (address, per_frame))
    return failures


def hung_call(run):
    failures = []
    # The 200th setLeftSpeed of the second robot typed, some seconds into driving.
    if not run.start_program(lambda addresses: {"PC_TEST_RADIO_HANG": "setLeftSpeed,%s,3000,200" % addresses[1]}):
        return ["arena-sim did not print the radio addresses"]
    # Identification numbers the robots by their particles: either index.
    line = re.compile(r"Radio: the radio library has not returned from setLeftSpeed for robot [01] \(address %s\) "
                      r"for \d\.\d s" % run.addresses[1])
    if not wait_for(lambda: line.search(read_text(run.program_log)) or run.program.poll() is not None,
                    START_TIMEOUT_S, 0.1) or run.program.poll() is not None:
        return ["no line naming the hung call"]
    asked = time.monotonic()
    status = run.quit(3.0)
    took = time.monotonic() - asked
    if status != 3:
        failures.append("exit status %s within 3 s of q, expected 3" % status)
    else:
        print("%s: q ended the run %.2f s after it was typed" % (run.name, took))
    if "may still be moving" not in read_text(run.program_log):
        failures.append("no closing line saying a robot may still be moving")
    return failures


def q_while_identifying(run):
    if not run.start_program({}):
        return ["arena-sim did not print the radio address"]
    line = "Identifying robot 0 (address %s): spinning" % run.addresses[0]
    if not wait_for(lambda: line in read_text(run.program_log) or run.program.poll() is not None,
                    START_TIMEOUT_S, 0.05) or run.program.poll() is not None:
        return ["no line %r" % line]
    failures = []
    status = run.quit(3.0)
    if status != 0:
        failures.append("exit status %s within 3 s of q, expected 0" % status)
    if "Identification abandoned." not in read_text(run.program_log):
        failures.append("no line saying identification was abandoned")
    last = last_commands(run.sim, run.trace)
    if last is None or last[:2] != (0, 0):
        failures.append("last wheel commands %s, expected 0 0" % (last,))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--slow-radio", required=True, help="the slow test radio library")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pc-slow-radio-")
    cases = [
        ("20 ms calls, one robot", lambda: Run(args, work, "one-robot", 1), lambda r: slow_calls(r, 20, 20)),
        ("3 ms calls, five robots", lambda: Run(args, work, "five-robots", 5), lambda r: slow_calls(r, 3, 20)),
        ("100 particles", lambda: Run(args, work, "particles", 1, ["--extra-particles", "99"]), many_particles),
        ("a call that hangs", lambda: Run(args, work, "hang", 2), hung_call),
        ("q while identifying", lambda: Run(args, work, "identifying", 1), q_while_identifying),
    ]
    results = {}

    def run_case(name, make, body):
        run = make()
        try:
            results[name] = (body(run), run)
        except Exception as e:  # a broken case fails, it does not hide the others
            results[name] = (["raised %r" % e], run)
        finally:
            run.close()

    threads = [threading.Thread(target=run_case, args=case) for case in cases]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = False
    for name, _, _ in cases:
        failures, run = results[name]
        for failure in failures:
            print("FAIL %s: %s" % (name, failure))
        if failures:
            failed = True
            show_outputs(name, (("arena-sim", run.sim_log), ("positioncontrol", run.program_log)), 3000)
        else:
            print("passed: %s" % name)
    return finish(work, failed)


if __name__ == "__main__":
    sys.exit(main())
