#!/usr/bin/env python3
"""arena-sim's live view, seen by a real browser, and its port rules.

The browser case: arena-sim with two robots and its view on a free port
(--view-port 0, the address read from its log); positioncontrol drives robot 3456
(--address, --tracker-port), robot 3457 stands dark where it started. Headless
Chromium opens the page over its DevTools pipe. Once the page shows robot 3456 away
from its start, two screenshots are taken a second apart, each with the page paused
(its pause button's flag) and asked which frame it shows, before and after the shot. After the run, every robot's centre mark (the page's marker
colour) must lie within MATCH_PX of the trace's position for that frame, on arena
pixels mapped from the screenshot by the page's own scale, the body must be filled
in the LED colour of that frame, and robot 3456 must have moved between the shots.

The start rules: a run that cannot start once the view serves (a trace it cannot
write) ends at once with status 1; a view port given on the command line and already
taken stops the start (exit status 1, the port named, no trace written); the default
port taken leaves arena-sim running without the view, with a warning (checked only
when this test can take 127.0.0.1:8080 itself).

Without Chromium the script exits SKIP_STATUS after the start rules, saying so.
"""
import argparse
import math
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

import headless_chromium
import png_pixels
from arena_run import (ArenaRun, finish, free_port, read_text, show_outputs, start_simulator, stop, trace_rows,
                       wait_for)

SKIP_STATUS = 77
MATCH_PX = 3.0        # drawn centre to the trace's centre of the same frame [arena px]
LED_TOLERANCE = 12    # per colour channel, 0 .. 255
MOVED_PX = 5.0        # robot 3456 between the two shots; it drives about 50 px/s
START_TIMEOUT_S = 40.0
DEFAULT_VIEW_PORT = 8080


def view_url(log_path):
    m = re.search(r"^live view on (http://127\.0\.0\.1:\d+/)$", read_text(log_path), re.M)
    return m.group(1) if m else None


def listening_socket(port):
    s = socket.socket()
    s.bind(("127.0.0.1", port))
    s.listen(1)
    return s


def run_to_end(sim, timeout_s):
    """The simulator's exit status, None when it had not ended within timeout_s."""
    try:
        status = sim.wait(timeout_s)
    except subprocess.TimeoutExpired:
        status = None
    stop(sim, signal.SIGKILL, 5)
    return status


def start_rules(args, work):
    failures = []
    # A run that cannot start once the view serves (its trace cannot be written) ends
    # at once: the view's threads must stop however early they are asked to.
    d = os.path.join(work, "trace-unwritable")
    os.makedirs(d)
    log = os.path.join(d, "arena-sim.log")
    sim = start_simulator(args.simulator, free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM),
                          os.path.join(d, "no-such-folder", "trace.csv"), os.path.join(d, "trace.svg"), log, 5,
                          ["--view-port", "0"])
    status = run_to_end(sim, 10)
    if status != 1 or "cannot write trace" not in read_text(log):
        failures.append("trace unwritable with the view on: exit status %s, expected 1 at once" % status)
        show_outputs("trace unwritable", [("arena-sim", log)], 2000)

    d = os.path.join(work, "given-port-taken")
    os.makedirs(d)
    trace, log = os.path.join(d, "trace.csv"), os.path.join(d, "arena-sim.log")
    with listening_socket(0) as holder:
        port = holder.getsockname()[1]
        sim = start_simulator(args.simulator, free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM),
                              trace, os.path.join(d, "trace.svg"), log, 5, ["--view-port", str(port)])
        status = run_to_end(sim, 10)
    said = "live view port %d (127.0.0.1) is already in use" % port
    if status != 1 or said not in read_text(log) or os.path.exists(trace):
        failures.append("given view port taken: exit status %s (expected 1), %r %s, trace %s" %
                        (status, said, "said" if said in read_text(log) else "not said",
                         "written" if os.path.exists(trace) else "not written"))
        show_outputs("given view port taken", [("arena-sim", log)], 2000)

    try:
        holder = listening_socket(DEFAULT_VIEW_PORT)
    except OSError:
        print("default view port case skipped: 127.0.0.1:%d is not free here" % DEFAULT_VIEW_PORT)
        return failures
    d = os.path.join(work, "default-port-taken")
    os.makedirs(d)
    log = os.path.join(d, "arena-sim.log")
    with holder:
        sim = start_simulator(args.simulator, free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM),
                              os.path.join(d, "trace.csv"), os.path.join(d, "trace.svg"), log, 1)
        status = run_to_end(sim, 10)
    said = "live view port %d (127.0.0.1) is already in use; running without the live view" % DEFAULT_VIEW_PORT
    if status != 0 or said not in read_text(log) or view_url(log):
        failures.append("default view port taken: exit status %s (expected 0), warning %s, view %s" %
                        (status, "given" if said in read_text(log) else "missing", view_url(log)))
        show_outputs("default view port taken", [("arena-sim", log)], 2000)
    return failures


# What the page shows and where: its frame, the arena's box on the screen in CSS
# pixels and the arena's width in arena pixels, which give the scale.
PAGE_EXPRESSION = """(() => {
  const v = window.liveView;
  if (!v || !v.shown) return null;
  const box = document.getElementById("arena").getBoundingClientRect();
  return { frame: v.shown.frame, robots: v.shown.robots, marker: v.marker, updatesPerS: v.updatesPerS,
           left: box.left, top: box.top, width: box.width, height: box.height,
           arenaWidth: v.arena.width, arenaHeight: v.arena.height, dpr: window.devicePixelRatio };
})()"""


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def shoot(browser):
    """(page state, PNG bytes): the page paused (as its pause button does) for the shot."""
    browser.evaluate("liveView.paused = true")
    try:
        before = browser.evaluate(PAGE_EXPRESSION)
        png = browser.screenshot()
        after = browser.evaluate(PAGE_EXPRESSION)
    finally:
        browser.evaluate("liveView.paused = false")
    if before["frame"] != after["frame"]:
        raise RuntimeError("the paused page went from frame %s to %s" % (before["frame"], after["frame"]))
    return before, png


class Screen:
    """Maps arena pixels to screenshot pixels and back with the page's scale."""

    def __init__(self, page):
        self.page = page
        self.scale = page["width"] / page["arenaWidth"] * page["dpr"]  # screenshot px per arena px

    def to_arena(self, sx, sy):
        return ((sx / self.page["dpr"] - self.page["left"]) * self.page["arenaWidth"] / self.page["width"],
                (sy / self.page["dpr"] - self.page["top"]) * self.page["arenaHeight"] / self.page["height"])

    def to_screen(self, x, y):
        return (int(self.page["left"] * self.page["dpr"] + x * self.scale),
                int(self.page["top"] * self.page["dpr"] + y * self.scale))


def marker_centres(image, screen):
    """Centres [arena px] of the groups of marker-coloured pixels inside the arena."""
    mr, mg, mb = hex_rgb(screen.page["marker"])
    x0, y0 = screen.to_screen(0, 0)
    x1, y1 = screen.to_screen(screen.page["arenaWidth"], screen.page["arenaHeight"])
    reach = 10 * screen.scale
    groups = []  # [sum_x, sum_y, count]
    for sy in range(max(0, y0), min(image.height, y1)):
        row = image.rows[sy]
        c = image.channels
        for sx in range(max(0, x0), min(image.width, x1)):
            r, g, b = row[sx * c], row[sx * c + 1], row[sx * c + 2]
            if abs(r - mr) > 20 or abs(g - mg) > 20 or abs(b - mb) > 20:
                continue
            for group in groups:
                if abs(group[0] / group[2] - sx) < reach and abs(group[1] / group[2] - sy) < reach:
                    group[0] += sx + 0.5
                    group[1] += sy + 0.5
                    group[2] += 1
                    break
            else:
                groups.append([sx + 0.5, sy + 0.5, 1])
    return [screen.to_arena(gx / n, gy / n) for gx, gy, n in groups]


def led_rgb(row):
    """The colour arena-sim draws an LED setting in: levels x 5, a dark LED grey."""
    levels = [int(float(row[k])) for k in ("red", "green", "blue")]
    if all(v <= 0 for v in levels):
        return (0x99, 0x99, 0x99)
    return tuple(min(255, max(0, v) * 5) for v in levels)


def check_shot(name, page, image, rows_by_frame):
    """Failures of one screenshot against the trace rows of the frame it shows."""
    screen = Screen(page)
    rows = rows_by_frame.get(str(page["frame"]), [])
    if not rows:
        return ["%s: frame %s is not in the trace" % (name, page["frame"])], {}
    centres = marker_centres(image, screen)
    failures = []
    if len(centres) != len(rows):
        failures.append("%s: %d robot marks drawn, %d robots in the trace" % (name, len(centres), len(rows)))
    drawn = {}
    for row in rows:
        x, y = float(row["x_px"]), float(row["y_px"])
        nearest = min(centres, key=lambda c: math.hypot(c[0] - x, c[1] - y), default=None)
        if nearest is None or math.hypot(nearest[0] - x, nearest[1] - y) > MATCH_PX:
            failures.append("%s: robot %s drawn at %s, the trace has (%.2f, %.2f) for frame %s" %
                            (name, row["address"], nearest, x, y, page["frame"]))
            continue
        drawn[row["address"]] = nearest
        # Inside the body, behind the centre mark (the heading line is in front).
        heading = math.radians(float(row["heading_deg"]))
        sx, sy = screen.to_screen(x - 6 * math.cos(heading) + 0.5, y + 6 * math.sin(heading) + 0.5)
        fill = image.rgb(sx, sy)
        want = led_rgb(row)
        if any(abs(a - b) > LED_TOLERANCE for a, b in zip(fill, want)):
            failures.append("%s: robot %s filled %s, its LED in the trace shows as %s" %
                            (name, row["address"], fill, want))
    return failures, drawn


def browser_case(args, chromium, work):
    run = ArenaRun(args.simulator, os.path.join(work, "browser"), robots=2, sim_options=["--view-port", "0"])
    d, trace, sim_log = run.dir, run.trace, run.sim_log
    browser_log = os.path.join(d, "chromium.log")
    logs = [("arena-sim", sim_log), ("positioncontrol", run.program_log), ("chromium", browser_log)]
    program = None
    browser = None
    failures = []
    shots = []
    try:
        if not run.start_simulator() or run.address != "3456" or not view_url(sim_log):
            return ["arena-sim did not start with robot 3456 and a live view"], logs
        program = run.start_program(args.program, ["--address", "3456"])
        browser = headless_chromium.Browser(chromium, 1280, 800, browser_log)
        browser.open(view_url(sim_log))

        def driving():
            page = browser.evaluate(PAGE_EXPRESSION)
            robot = page and next((r for r in page["robots"] if r["address"] == 3456), None)
            return robot is not None and math.hypot(robot["x"] - 320.0, robot["y"] - 250.0) > 20.0

        if not wait_for(driving, START_TIMEOUT_S, 0.2):
            return ["the page did not show robot 3456 driving within %.0f s" % START_TIMEOUT_S], logs
        shots.append(shoot(browser))
        time.sleep(1.0)
        shots.append(shoot(browser))
        print("updates the page applied in its last second: %d" % shots[-1][0]["updatesPerS"])
    finally:
        if browser is not None:
            browser.close()
        if program is not None and program.poll() is None:
            try:
                program.stdin.write(b"q")
                program.stdin.flush()
            except OSError:
                pass
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                stop(program, signal.SIGKILL, 5)
        # Stopped by SIGINT, so every trace row is written.
        run.verdict()
        run.close()
    if run.sim.returncode != 0:
        failures.append("arena-sim ended with status %s after SIGINT, expected 0" % run.sim.returncode)

    rows_by_frame = {}
    for row in trace_rows(trace):
        rows_by_frame.setdefault(row["frame"], []).append(row)
    drawn = []
    for n, (page, png) in enumerate(shots):
        name = "screenshot %d" % (n + 1)
        with open(os.path.join(d, "screenshot-%d.png" % (n + 1)), "wb") as f:
            f.write(png)  # kept with the logs when the test fails
        shot_failures, positions = check_shot(name, page, png_pixels.decode(png), rows_by_frame)
        failures += shot_failures
        drawn.append(positions.get("3456"))
    if not failures and math.hypot(drawn[1][0] - drawn[0][0], drawn[1][1] - drawn[0][1]) <= MOVED_PX:
        failures.append("robot 3456 drawn at %s and a second later at %s: it did not move" % tuple(drawn))
    return failures, logs


def view_test_main(name, work_prefix, rules, browser_case):
    """The run of a view test: the rules without a browser, then the browser case when
    Chromium is there; SKIP_STATUS after the rules without it."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--program", required=True, help="positioncontrol")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix=work_prefix)
    failures = rules(args, work)
    chromium = headless_chromium.find()
    if chromium is None:
        print("browser case skipped: no chromium found (Debian package chromium)")
        for failure in failures:
            print(failure)
        return finish(work, bool(failures)) or SKIP_STATUS
    browser_failures, logs = browser_case(args, chromium, work)
    if browser_failures:
        show_outputs("the browser case", logs, 3000)
    failures += browser_failures
    for failure in failures:
        print(failure)
    print(name + ": " + ("FAILED" if failures else "passed"))
    return finish(work, bool(failures))


def main():
    return view_test_main("live view", "live-view-test-", start_rules, browser_case)


if __name__ == "__main__":
    sys.exit(main())
