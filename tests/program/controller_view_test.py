#!/usr/bin/env python3
"""positioncontrol --view, seen by a real browser, and its port rules.

The browser case: arena-sim (no view of its own) and positioncontrol --view PORT
--telemetry FILE driving robot 3456. Headless Chromium opens the controller's page;
once it shows the robot driving away from its start, two screenshots are taken a
second apart, each with the page paused and asked what it shows. For each shot: the
believed centre's mark (the page's marker colour) lies within MATCH_PX of the centre
the page was given, the drawn target is where the page says it is, and both are the
ones the telemetry names for that frame; waypoints are labelled by their number and
particles by "p" and their id, the distance chart has a legend entry and the arena a
trail for the robot, its row shows its battery and waypoints reached, and a row for a
robot unseen too long is marked stale; and the robot moved between the shots.

The port rules, as arena-sim's: a port given and taken ends the start (status 1,
the port named) before any robot is addressed; the default port taken is a warning
and the run goes on without the view (checked where this test can take 8081).

Without Chromium the script exits 77 (skipped) after the port rules, saying so.
"""
import csv
import math
import os
import signal
import socket
import subprocess
import sys
import time

import headless_chromium
import png_pixels
from arena_run import ArenaRun, free_port, read_text, stop, wait_for
from live_view_test import Screen, listening_socket, marker_centres, view_test_main

MATCH_PX = 3.0
MOVED_PX = 5.0
START_TIMEOUT_S = 40.0
DEFAULT_VIEW_PORT = 8081

PAGE_EXPRESSION = """(() => {
  const v = window.controllerView;
  if (!v || !v.shown) return null;
  const box = document.getElementById("arena").getBoundingClientRect();
  const robot = v.shown.robots.find(r => r.address === 3456);
  const target = document.getElementById("target-3456");
  const texts = selector => Array.from(document.querySelectorAll(selector)).map(e => e.textContent);
  const row = document.querySelector("#robot-rows tr");
  return { frame: robot ? robot.frame : null, robot: robot || null, marker: v.marker,
           legend: texts("#dist text.legend"), waypointNumbers: texts("text.waypoint-number"),
           particleIds: texts("text.particle-id"), trails: texts("polyline.trail").length,
           row: row ? Array.from(row.cells).map(c => c.textContent) : [],
           drawnTarget: target ? [Number(target.getAttribute("cx")), Number(target.getAttribute("cy"))] : null,
           left: box.left, top: box.top, width: box.width, height: box.height,
           arenaWidth: v.shown.image_w, arenaHeight: v.shown.image_h, dpr: window.devicePixelRatio };
})()"""


# The table as drawn for the shown state with the robot unseen for longer than the
# program waits: its row is marked.
STALE_ROW_EXPRESSION = """(() => {
  const s = JSON.parse(JSON.stringify(controllerView.shown));
  s.robots[0].ms_since_seen = s.stale_ms + 1;
  drawTable(s);
  const stale = document.querySelector("#robot-rows tr").className;
  drawTable(controllerView.shown);
  return [stale, document.querySelector("#robot-rows tr").className];
})()"""


def shoot(browser):
    browser.evaluate("controllerView.paused = true")
    try:
        before = browser.evaluate(PAGE_EXPRESSION)
        png = browser.screenshot()
        after = browser.evaluate(PAGE_EXPRESSION)
        before["staleRow"] = browser.evaluate(STALE_ROW_EXPRESSION)
    finally:
        browser.evaluate("controllerView.paused = false")
    if before["frame"] != after["frame"]:
        raise RuntimeError("the paused page went from frame %s to %s" % (before["frame"], after["frame"]))
    return before, png


# Frames after the one shown in which the telemetry may first have a row, and how
# far the robot drives in them at most [px] (50 px/s at 30 frames a second).
MAX_FRAMES_WITHOUT_ROW = 3
MAX_DRIVE_PX = 6.0


def check_shot(name, page, image, telemetry_rows):
    robot = page["robot"]
    row = next((r for r in telemetry_rows if r["address"] == "3456" and int(r["frame"]) == robot["frame"]), None)
    centre_px = 0.01
    if row is None:
        # The page once showed a frame the telemetry has no row for: the view published
        # before the first control cycle, with calibration's last frame (no longer
        # published). Should a frame without a row show all the same, the first row of
        # the next few frames must name the same target and a centre a few frames'
        # drive away.
        later = [r for r in telemetry_rows if r["address"] == "3456"
                 and robot["frame"] < int(r["frame"]) <= robot["frame"] + MAX_FRAMES_WITHOUT_ROW]
        row = min(later, key=lambda r: int(r["frame"]), default=None)
        centre_px = MAX_DRIVE_PX
    if row is None:
        return ["%s: frame %s has no telemetry row" % (name, robot["frame"])], None
    failures = []
    if (int(row["target_x_px"]), int(row["target_y_px"])) != (robot["target_x"], robot["target_y"]):
        failures.append("%s: the page's target (%s, %s), the telemetry's (%s, %s)" % (
            name, robot["target_x"], robot["target_y"], row["target_x_px"], row["target_y_px"]))
    if page["drawnTarget"] != [robot["target_x"], robot["target_y"]]:
        failures.append("%s: target drawn at %s, the page's is (%s, %s)" % (
            name, page["drawnTarget"], robot["target_x"], robot["target_y"]))
    if math.hypot(float(row["x_px"]) - robot["x"], float(row["y_px"]) - robot["y"]) > centre_px:
        failures.append("%s: the page's centre (%s, %s), the telemetry's (%s, %s)" % (
            name, robot["x"], robot["y"], row["x_px"], row["y_px"]))
    # Waypoints by their number, particles by a "p" and their id; one legend entry and
    # one trail per robot; its battery and waypoints reached in its row.
    if page["waypointNumbers"] != ["0", "1", "2", "3"] or not page["particleIds"] or \
            not all(t.startswith("p") for t in page["particleIds"]):
        failures.append("%s: waypoint numbers %s, particle ids %s" % (
            name, page["waypointNumbers"], page["particleIds"]))
    if page["legend"] != ["3456"] or page["trails"] != 1:
        failures.append("%s: legend %s, %d trail(s)" % (name, page["legend"], page["trails"]))
    if not isinstance(robot.get("battery"), int) or not isinstance(robot.get("reached"), int) or \
            "%d %%" % robot["battery"] not in page["row"] or str(robot["reached"]) not in page["row"]:
        failures.append("%s: battery or waypoints reached not in the row %s (state %s)" % (
            name, page["row"], robot))
    if page["staleRow"] != ["stale", ""]:
        failures.append("%s: row classes for a stale robot and the shown one %s" % (name, page["staleRow"]))
    centres = marker_centres(image, Screen(page))
    nearest = min(centres, key=lambda c: math.hypot(c[0] - robot["x"], c[1] - robot["y"]), default=None)
    if nearest is None or math.hypot(nearest[0] - robot["x"], nearest[1] - robot["y"]) > MATCH_PX:
        failures.append("%s: centre mark drawn at %s, the believed centre is (%.2f, %.2f)" % (
            name, nearest, robot["x"], robot["y"]))
    return failures, nearest


def port_rules(args, work):
    failures = []
    with listening_socket(0) as holder:
        port = holder.getsockname()[1]
        done = subprocess.run([args.program, "--view", str(port), "--address", "3456", "--tracker-port",
                               str(free_port(socket.SOCK_STREAM))], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=20)
    said = "controller view port %d (127.0.0.1) is already in use" % port
    if done.returncode != 1 or said not in done.stderr or "127.0.0.1 port" in done.stdout + done.stderr:
        failures.append("given view port taken: status %d, said %r" % (done.returncode, done.stderr[-300:]))
    try:
        holder = listening_socket(DEFAULT_VIEW_PORT)
    except OSError:
        print("default view port case skipped: 127.0.0.1:%d is not free here" % DEFAULT_VIEW_PORT)
        return failures
    with holder:
        # No tracking server: the start fails after the warning, as without --view.
        done = subprocess.run([args.program, "--view", "--address", "3456", "--tracker-wait", "0", "--tracker-port",
                               str(free_port(socket.SOCK_STREAM))], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=20)
    said = "controller view port %d (127.0.0.1) is already in use; running without the controller view" \
        % DEFAULT_VIEW_PORT
    if said not in done.stderr or "127.0.0.1 port" not in done.stdout + done.stderr:
        failures.append("default view port taken: no warning, or the run did not go on: %r"
                        % (done.stdout + done.stderr)[-300:])
    return failures


def browser_case(args, chromium, work):
    run = ArenaRun(args.simulator, work, sim_options=["--no-view"])
    telemetry = os.path.join(work, "telemetry.csv")
    program_log, browser_log = run.program_log, os.path.join(work, "chromium.log")
    logs = [("arena-sim", run.sim_log), ("positioncontrol", program_log), ("chromium", browser_log)]
    view_port = free_port(socket.SOCK_STREAM)
    program = None
    browser = None
    shots = []
    try:
        if not run.start_simulator() or run.address != "3456":
            return ["arena-sim did not start with robot 3456"], logs
        program = run.start_program(args.program, ["--address", "3456", "--view", str(view_port),
                                                   "--telemetry", telemetry])
        if not wait_for(lambda: "Controller view: http://127.0.0.1:%d/" % view_port in read_text(program_log)
                        or program.poll() is not None, 10.0):
            return ["positioncontrol did not name its view"], logs
        browser = headless_chromium.Browser(chromium, 1280, 800, browser_log)
        browser.open("http://127.0.0.1:%d/" % view_port)

        def driving():
            page = browser.evaluate(PAGE_EXPRESSION)
            robot = page and page["robot"]
            return (robot is not None and robot["state"] == "driving"
                    and math.hypot(robot["x"] - 320.0, robot["y"] - 250.0) > 20.0)

        if not wait_for(driving, START_TIMEOUT_S, 0.2):
            return ["the page did not show robot 3456 driving within %.0f s" % START_TIMEOUT_S], logs
        shots.append(shoot(browser))
        time.sleep(1.0)  # the robot drives on: the second shot is a second later
        shots.append(shoot(browser))
    finally:
        if browser is not None:
            browser.close()
        if program is not None and program.poll() is None:
            try:
                program.stdin.write(b"q")
                program.stdin.flush()
                program.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                stop(program, signal.SIGKILL, 5)
        run.close()
    failures = []
    if program.returncode != 0:
        failures.append("positioncontrol ended with %s after q, expected 0" % program.returncode)
    with open(telemetry, newline="") as f:
        rows = list(csv.DictReader(f))
    drawn = []
    for n, (page, png) in enumerate(shots):
        name = "screenshot %d" % (n + 1)
        with open(os.path.join(work, "screenshot-%d.png" % (n + 1)), "wb") as f:
            f.write(png)
        shot_failures, centre = check_shot(name, page, png_pixels.decode(png), rows)
        failures += shot_failures
        drawn.append(centre)
    if not failures and math.hypot(drawn[1][0] - drawn[0][0], drawn[1][1] - drawn[0][1]) <= MOVED_PX:
        failures.append("robot 3456 drawn at %s and a second later at %s: it did not move" % tuple(drawn))
    return failures, logs


def main():
    return view_test_main("controller view", "controller-view-test-", port_rules, browser_case)


if __name__ == "__main__":
    sys.exit(main())
