#!/usr/bin/env python3
"""Two arenas on one MQTT broker: Debian's mosquitto on a free port of 127.0.0.1
with a configuration file of its own, two arena-sims, and two positioncontrols
with --mqtt, --arena left and --arena right and --mqtt-commands.

The test's own client (paho) must see both arenas' status and robot states. The
left robot is sent three waypoints without loop and must reach them in turn in
arena-sim's trace and hold at the last one. The right robot, driving its corners,
is stopped (its wheels go to 0 in the trace and stay there, the status says
"stopped") and resumed (it drives again). Twenty bad payloads are each refused and
change nothing. The broker is stopped for 10 s and started again: the robots drive
on meanwhile and both statuses come back within 5 s. Then the lab's tools:
arena-monitor.py's table shows both arenas, and mqtt-waypoints.py sends both robots
their waypoints, sees them arrive and stops them. Last, quit ends the left program
with status 0, and q the right one. Every wait is bounded and generous:
nothing here measures speed.
"""
import argparse
import json
import math
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from arena_run import (ArenaRun, corner_visits, corners_in_turn, finish, free_port, poses, quit_with_q, show_outputs,
                       stop, wait_for)

import paho.mqtt.client as mqtt

WAYPOINTS = [(200, 150), (450, 150), (450, 350)]
REACH_PX = 55.0
# Start-up of both programs, under the sanitizers on a loaded machine too.
START_TIMEOUT_S = 90.0
COURSE_TIMEOUT_S = 90.0
BAD_PAYLOADS = [
    b"", b"stop", b"{", b"[]", b"null", b'{"loop": true}', b'{"points": []}', b'{"points": "1 2"}',
    b'{"points": [[1, 2, 3]]}', b'{"points": [["a", 2]]}', b'{"points": [[1.5, 2]]}', b'{"points": [[640, 10]]}',
    b'{"points": [[10, 480]]}', b'{"points": [[-1, 10]]}', b'{"points": [{"x": 1}]}',
    b'{"points": [{"x": 1, "y": 2, "colour": "pink"}]}', b'{"points": [[1, 2]], "loop": "yes"}',
    b'{"points": [[1, 2]], "speed": 9}', b'{"points": [' + b",".join([b"[10, 10]"] * 33) + b"]}",
    b'{"points": [[10, 10]], "pad": "' + b"x" * 70000 + b'"}',
]


class Watcher:
    """The test's client: the newest status of each arena, every robot state and every
    waypoints result, as they arrive."""

    def __init__(self, port):
        self.lock = threading.Lock()
        self.status = {}        # arena -> (wall time, payload dict)
        self.states = {}        # (arena, address) -> list of (wall time, payload dict)
        self.results = []       # (arena, address, payload dict)
        self.client = mqtt.Client(client_id="mqtt-arenas-test")
        self.client.on_connect = lambda c, u, f, rc: c.subscribe([("positioncontrol/+/status", 1),
                                                                  ("positioncontrol/+/robot/+/state", 0),
                                                                  ("positioncontrol/+/robot/+/waypoints/result", 1)])
        self.client.on_message = self.on_message
        self.client.reconnect_delay_set(0.1, 0.5)
        self.client.connect("127.0.0.1", port, keepalive=5)
        self.client.loop_start()

    def on_message(self, client, userdata, msg):
        parts = msg.topic.split("/")
        try:
            payload = json.loads(msg.payload.decode("utf-8"))
        except ValueError:
            payload = {"unparsed": msg.payload.decode("utf-8", "replace")}
        now = time.monotonic()
        with self.lock:
            if parts[2] == "status":
                self.status[parts[1]] = (now, payload)
            elif parts[-1] == "state":
                self.states.setdefault((parts[1], parts[3]), []).append((now, payload))
            elif parts[-1] == "result":
                self.results.append((parts[1], parts[3], payload))

    def state_of(self, arena):
        with self.lock:
            got = self.status.get(arena)
        return got[1].get("state") if got else None

    def status_since(self, arena, since):
        with self.lock:
            got = self.status.get(arena)
        return got is not None and got[0] >= since

    def robot_states(self, arena, address):
        with self.lock:
            return list(self.states.get((arena, address), []))

    def results_count(self):
        with self.lock:
            return len(self.results)

    def results_from(self, k):
        with self.lock:
            return list(self.results[k:])

    def publish(self, topic, payload=b"", qos=1):
        self.client.publish(topic, payload, qos=qos)

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def start_broker(mosquitto, config, log_path):
    log = open(log_path, "a")
    return subprocess.Popen([mosquitto, "-c", config], stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT)


def broker_up(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def travelled(ps):
    return sum(math.hypot(b.x - a.x, b.y - a.y) for a, b in zip(ps, ps[1:]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--mosquitto", default="/usr/sbin/mosquitto")
    parser.add_argument("--tools", required=True, help="the tools folder (arena-monitor.py, mqtt-waypoints.py)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pc-mqtt-")
    broker_port = free_port(socket.SOCK_STREAM)
    config = os.path.join(work, "mosquitto.conf")
    with open(config, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n" % broker_port)
    broker_log = os.path.join(work, "mosquitto.log")
    failures = []
    sims, programs, logs = {}, {}, [("mosquitto", broker_log)]
    addresses = {"left": "3456", "right": "4567"}
    runs = {a: ArenaRun(args.simulator, os.path.join(work, a), duration_s=600,
                        sim_options=["--no-view", "--address", address]) for a, address in addresses.items()}
    traces = {a: run.trace for a, run in runs.items()}
    broker = start_broker(args.mosquitto, config, broker_log)
    watcher = None
    try:
        if not wait_for(lambda: broker_up(broker_port), 10):
            failures.append("mosquitto did not listen on port %d" % broker_port)
            return 1
        watcher = Watcher(broker_port)
        for arena, address in addresses.items():
            run = runs[arena]
            logs.append((arena + " arena-sim", run.sim_log))
            run.start_simulator()
            sims[arena] = run.sim
            if run.address is None:
                failures.append("arena-sim of %s did not print its robot's radio address" % arena)
                return 1
            logs.append((arena + " positioncontrol", run.program_log))
            programs[arena] = run.start_program(args.program, ["--address", address, "--mqtt",
                                                               "127.0.0.1:%d" % broker_port, "--arena", arena,
                                                               "--mqtt-commands"])

        # Both arenas driving, and robot states from both.
        def both_seen():
            return all(watcher.state_of(a) == "driving" and watcher.robot_states(a, addresses[a]) for a in addresses)
        if not wait_for(lambda: both_seen() or any(p.poll() is not None for p in programs.values()),
                        START_TIMEOUT_S, 0.2) or not both_seen():
            failures.append("not both arenas' status and robot states seen: %s" %
                            {a: watcher.state_of(a) for a in addresses})
            return 1
        sample = watcher.robot_states("left", addresses["left"])[-1][1]
        keys = ["time", "frame", "x_px", "y_px", "heading_deg", "state", "target", "target_x_px", "target_y_px",
                "dist_px", "left", "right", "battery", "age_s"]
        if sorted(sample) != sorted(keys):
            failures.append("a robot state has the keys %s" % sorted(sample))

        # Three waypoints for the left robot, no loop: reached in turn, then held.
        left, right = addresses["left"], addresses["right"]
        rows_before = len(poses(traces["left"], left))
        results_before = watcher.results_count()
        watcher.publish("positioncontrol/left/robot/%s/waypoints" % left,
                        json.dumps({"points": [list(p) for p in WAYPOINTS], "loop": False}))
        if not wait_for(lambda: watcher.results_count() > results_before, 10):
            failures.append("no answer to the waypoints message")
        elif watcher.results_from(results_before)[0][2] != {"accepted": True}:
            failures.append("the waypoints were answered %s" % watcher.results_from(results_before)[0][2])

        def course_visits():
            return corner_visits(poses(traces["left"], left)[rows_before:], WAYPOINTS, REACH_PX)
        wait_for(lambda: corners_in_turn(course_visits(), 0, 3) >= 3, COURSE_TIMEOUT_S, 0.5)
        visits = course_visits()
        if corners_in_turn(visits, 0, 3) < 3:
            failures.append("the left robot reached only %s of its three waypoints (visits %s)"
                            % (corners_in_turn(visits, 0, 3), [k for _, k in visits]))
            return 1
        time.sleep(4)
        ps = poses(traces["left"], left)[rows_before:]
        arrived = [i for i, k in visits if k == 2][0]
        held = ps[arrived:]
        far = max(math.hypot(p.x - WAYPOINTS[2][0], p.y - WAYPOINTS[2][1]) for p in held)
        print("left robot: three waypoints in turn, then %.1f s within %.1f px of the last" %
              (held[-1].t - held[0].t, far))
        if far > REACH_PX + 10 or held[-1].t - held[0].t < 3:
            failures.append("the left robot did not hold at its last waypoint (%.1f px away at most)" % far)

        # Stop and resume the right robot, which drives its corners.
        before = len(poses(traces["right"], right))
        watcher.publish("positioncontrol/right/command/stop")

        # The trace from the stop on ends in wheels 0 that stay 0 for at least 3 s (the
        # trace is written in blocks, so its rows are not matched to the stop's time;
        # a robot driving its corners never stands for that long).
        def zero_run():
            ps = poses(traces["right"], right)[before:]
            k = len(ps)
            while k > 0 and ps[k - 1].left == 0 and ps[k - 1].right == 0:
                k -= 1
            return ps, ps[k:]
        wait_for(lambda: len(zero_run()[1]) > 1 and zero_run()[1][-1].t - zero_run()[1][0].t >= 3, 20, 0.2)
        ps, zeros = zero_run()
        if len(zeros) < 2 or zeros[-1].t - zeros[0].t < 3:
            failures.append("after stop the right robot's wheels did not go to 0 and stay there: %s"
                            % [(round(p.t, 2), p.left, p.right) for p in ps[-60:]])
        if not wait_for(lambda: watcher.state_of("right") == "stopped", 10):
            failures.append("the right arena's status is %s after stop" % watcher.state_of("right"))
        resumed_from = len(poses(traces["right"], right))
        watcher.publish("positioncontrol/right/command/resume")
        if not wait_for(lambda: any(p.left != 0 or p.right != 0
                                    for p in poses(traces["right"], right)[resumed_from:]), 20):
            failures.append("after resume the right robot did not drive again")
        if not wait_for(lambda: watcher.state_of("right") == "driving", 10):
            failures.append("the right arena's status is %s after resume" % watcher.state_of("right"))

        # Twenty bad payloads, each refused, nothing changed: the left robot keeps its
        # target and holds.
        results_before = watcher.results_count()
        for k, payload in enumerate(BAD_PAYLOADS):
            # The last three name a robot the run does not drive, or a malformed address.
            topic = "positioncontrol/left/robot/%s/waypoints" % left
            watcher.publish(topic, payload)
        watcher.publish("positioncontrol/left/robot/9999/waypoints", b'{"points": [[10, 10]]}')
        expected = len(BAD_PAYLOADS) + 1
        wait_for(lambda: watcher.results_count() >= results_before + expected, 20)
        answers = watcher.results_from(results_before)
        refused = [a for a in answers if a[2].get("accepted") is False and a[2].get("reason")]
        print("%d bad waypoints messages, %d refused" % (expected, len(refused)))
        if len(refused) != expected or len(answers) != expected:
            failures.append("%d bad waypoints messages, %d answers, %d refused with a reason"
                            % (expected, len(answers), len(refused)))
        time.sleep(1)
        last = watcher.robot_states("left", left)[-1][1]
        if (last["target"], last["target_x_px"], last["target_y_px"]) != (2,) + WAYPOINTS[2]:
            failures.append("after the bad messages the left robot's target is %s" % last)
        if math.hypot(last["x_px"] - WAYPOINTS[2][0], last["y_px"] - WAYPOINTS[2][1]) > REACH_PX + 10:
            failures.append("after the bad messages the left robot left its waypoint")

        # The broker away for 10 s: the robots drive on; both statuses are back within
        # 5 s of its restart.
        right_before = len(poses(traces["right"], right))
        stop(broker, signal.SIGTERM, 10)
        time.sleep(10)
        during = poses(traces["right"], right)[right_before:]
        print("broker down 10 s: the right robot drove %.0f px" % travelled(during))
        if travelled(during) < 100:
            failures.append("the right robot drove only %.0f px while the broker was down" % travelled(during))
        screen = runs["right"].said()
        if "MQTT: not connected to 127.0.0.1:%d, retrying" % broker_port not in screen:
            failures.append("the screen did not say that the broker is not connected")
        restarted = time.monotonic()
        broker = start_broker(args.mosquitto, config, broker_log)
        back = wait_for(lambda: all(watcher.status_since(a, restarted) for a in addresses), 5, 0.05)
        print("statuses back %.1f s after the broker's restart" % (time.monotonic() - restarted))
        if not back:
            failures.append("the statuses did not come back within 5 s of the broker's restart")
        for p in programs.values():
            if p.poll() is not None:
                failures.append("a positioncontrol ended while the broker was away (status %d)" % p.returncode)

        # The lab's tools: the monitor's table names both arenas and robots; the example
        # script sends both robots their waypoints, sees them arrive and stops both.
        monitor = subprocess.run([sys.executable, "-B", os.path.join(args.tools, "arena-monitor.py"),
                                  "127.0.0.1:%d" % broker_port, "--for", "3"], stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=60)
        print(monitor.stdout)
        for name in ["left", "right", "robot " + left, "robot " + right]:
            if name not in monitor.stdout:
                failures.append("arena-monitor.py does not show %s" % name)
        example = subprocess.run([sys.executable, "-B", os.path.join(args.tools, "mqtt-waypoints.py"),
                                  "127.0.0.1:%d" % broker_port, "left/" + left, "right/" + right],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=200)
        print(example.stdout + example.stderr)
        if example.returncode != 0:
            failures.append("mqtt-waypoints.py ended with status %d" % example.returncode)
        if not wait_for(lambda: watcher.state_of("left") == "stopped" and watcher.state_of("right") == "stopped", 10):
            failures.append("after mqtt-waypoints.py the arenas are %s and %s, not stopped"
                            % (watcher.state_of("left"), watcher.state_of("right")))

        # quit over MQTT ends the left run as q does, stopped or not.
        watcher.publish("positioncontrol/left/command/quit")
        try:
            status = programs["left"].wait(20)
            if status != 0:
                failures.append("the left positioncontrol ended with status %d after quit" % status)
        except subprocess.TimeoutExpired:
            failures.append("the left positioncontrol did not end within 20 s of quit")
        if not wait_for(lambda: watcher.state_of("left") == "ended", 5):
            failures.append("the left arena's status is %s after quit" % watcher.state_of("left"))
        quit_with_q(programs["right"], failures)
    finally:
        if watcher is not None:
            watcher.close()
        for p in programs.values():
            if p.poll() is None:
                stop(p, signal.SIGTERM, 10)
        for s in sims.values():
            stop(s, signal.SIGINT, 10)
        stop(broker, signal.SIGTERM, 10)
        if failures:
            for f in failures:
                print("FAIL: " + f)
            show_outputs("mqtt_arenas", logs, 3000)
    return finish(work, failures)


if __name__ == "__main__":
    sys.exit(main())
