#!/usr/bin/env python3
"""An example to copy: send two robots their own waypoints over MQTT, wait until
both have reached their last one, then stop the arena.

    tools/mqtt-waypoints.py HOST[:PORT] ROBOT ROBOT [--arena NAME]

A ROBOT is a radio address (of the arena --arena names, default "arena") or
ARENA/ADDRESS. The positioncontrol of each arena must run with --mqtt HOST[:PORT]
--arena NAME --mqtt-commands. Exit status 0 when both arrived and the stop was
sent, 1 when a robot refused its waypoints or did not arrive in time.

Needs paho-mqtt (Debian: python3-paho-mqtt).
"""
import json
import os
import sys
import threading
import time

try:
    import paho.mqtt.client as mqtt
except ImportError:
    # A pyenv or virtualenv python3 came first on the PATH: Debian's has the package.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.access("/usr/bin/python3",
                                                                                               os.X_OK):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("mqtt-waypoints.py needs paho-mqtt (Debian: python3-paho-mqtt)")

# Each robot's course in image pixels: one list of points per robot, in order. A
# point may also be {"x": 200, "y": 150, "colour": "green"} to choose its LED colour.
COURSES = [
    [[200, 150], [300, 120], [250, 220]],
    [[450, 330], [350, 360], [400, 260]],
]
# A robot has arrived when its last waypoint is its target and it is this close [px]
# (positioncontrol's arrival distance is 55 px unless --reach says otherwise).
ARRIVED_PX = 60
TIMEOUT_S = 120


def main():
    args = sys.argv[1:]
    arena = "arena"
    if "--arena" in args:
        k = args.index("--arena")
        arena = args[k + 1]
        del args[k:k + 2]
    if len(args) != 3:
        sys.exit(__doc__)
    host, _, port = args[0].partition(":")
    # Each robot as (arena, address).
    robots = [tuple(r.split("/", 1)) if "/" in r else (arena, r) for r in args[1:]]

    results = {}   # robot -> the answer to its waypoints
    states = {}    # robot -> its latest state message
    changed = threading.Condition()

    def on_message(client, userdata, msg):
        parts = msg.topic.split("/")  # positioncontrol/<arena>/robot/<address>/...
        robot = (parts[1], parts[3])
        with changed:
            if parts[-1] == "result":
                results[robot] = json.loads(msg.payload)
            else:
                states[robot] = json.loads(msg.payload)
            changed.notify_all()

    # paho 2 asks which callback signatures are meant; 1.x has no such argument.
    try:
        client = mqtt.Client(mqtt.CallbackAPIVersion.VERSION1)
    except AttributeError:
        client = mqtt.Client()
    client.on_message = on_message
    # A broker with users: client.username_pw_set(USER, PASSWORD) here, and for TLS
    # client.tls_set(ca_certs=FILE).
    client.connect(host, int(port) if port else 1883)
    client.loop_start()

    # Listen first, then send: the answers and states are not missed.
    for a, address in robots:
        base = "positioncontrol/%s/robot/%s/" % (a, address)
        client.subscribe([(base + "waypoints/result", 1), (base + "state", 0)])
    time.sleep(0.5)
    for (a, address), points in zip(robots, COURSES):
        message = {"points": points, "loop": False}
        client.publish("positioncontrol/%s/robot/%s/waypoints" % (a, address), json.dumps(message), qos=1)

    def arrived(robot, points):
        s = states.get(robot)
        return (s is not None and s["target"] == len(points) - 1 and
                [s["target_x_px"], s["target_y_px"]] == points[-1] and s["dist_px"] <= ARRIVED_PX)

    deadline = time.monotonic() + TIMEOUT_S
    with changed:
        # Both answered?
        while len(results) < len(robots) and time.monotonic() < deadline:
            changed.wait(1)
        for robot in robots:
            answer = results.get(robot, {"accepted": False, "reason": "no answer"})
            print("robot %s/%s: waypoints %s" % (robot[0], robot[1],
                                                 "accepted" if answer["accepted"] else "refused: " + answer["reason"]))
            if not answer["accepted"]:
                return 1
        # Both at their last waypoint?
        while not all(arrived(r, p) for r, p in zip(robots, COURSES)) and time.monotonic() < deadline:
            changed.wait(1)
        done = all(arrived(r, p) for r, p in zip(robots, COURSES))
    print("both robots reached their last waypoint" if done else "not both robots arrived within %d s" % TIMEOUT_S)

    # The latched stop: the arena's robots stay stopped until command/resume.
    for a in sorted({a for a, _ in robots}):
        client.publish("positioncontrol/%s/command/stop" % a, b"", qos=1).wait_for_publish()
        print("arena %s stopped" % a)
    client.loop_stop()
    client.disconnect()
    return 0 if done else 1


if __name__ == "__main__":
    sys.exit(main())
