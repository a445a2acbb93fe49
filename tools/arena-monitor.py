#!/usr/bin/env python3
"""A live table of every arena on an MQTT broker that positioncontrol --mqtt
publishes to: each arena's status (state, robots, version), each robot's state
(where it is, its waypoint, distance, wheels, battery, how long since it was seen)
and the alert lines its status screen shows.

    tools/arena-monitor.py HOST[:PORT] [--user USER] [--cafile FILE] [--for S]

The password for --user comes from the environment variable
POSITIONCONTROL_MQTT_PASSWORD. The table is redrawn every second until Ctrl-C;
--for S prints it once after S seconds instead (for scripts and logs).

Needs paho-mqtt (Debian: python3-paho-mqtt; tools/install-deps.sh installs it).
Started by a python3 without it, it runs itself again with Debian's /usr/bin/python3.
"""
import argparse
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
    sys.exit("arena-monitor.py needs paho-mqtt (Debian: python3-paho-mqtt)")


def new_client():
    # paho 2 asks which callback signatures are meant; 1.x has no such argument.
    try:
        return mqtt.Client(mqtt.CallbackAPIVersion.VERSION1)
    except AttributeError:
        return mqtt.Client()


class Arenas:
    def __init__(self):
        self.lock = threading.Lock()
        self.status = {}  # arena -> status dict
        self.robots = {}  # arena -> {address: state dict}
        self.alerts = {}  # arena -> {text: time it appeared}

    def take(self, topic, payload):
        parts = topic.split("/")
        try:
            message = json.loads(payload.decode("utf-8"))
        except ValueError:
            return
        if len(parts) < 3 or not isinstance(message, dict):
            return
        arena = parts[1]
        with self.lock:
            if parts[2] == "status":
                self.status[arena] = message
                if message.get("state") in ("offline", "ended"):
                    self.alerts.pop(arena, None)
            elif parts[2] == "robot" and len(parts) == 5 and parts[4] == "state":
                self.robots.setdefault(arena, {})[parts[3]] = message
            elif parts[2] == "alerts":
                shown = self.alerts.setdefault(arena, {})
                text = message.get("text", "")
                if message.get("active"):
                    shown[text] = message.get("time", "")
                else:
                    shown.pop(text, None)

    def table(self):
        lines = []
        with self.lock:
            arenas = sorted(set(self.status) | set(self.robots))
            if not arenas:
                return "No arena on this broker yet."
            for arena in arenas:
                s = self.status.get(arena, {})
                lines.append("%-16s %-11s robots %-3s version %-8s since %s" % (
                    arena, s.get("state", "?"), s.get("robots", "?"), s.get("version", "?"), s.get("time", "?")))
                for address, r in sorted(self.robots.get(arena, {}).items()):
                    lines.append("  robot %-6s %-13s x %7.1f y %7.1f  waypoint %-2s (%4s,%4s) dist %6.1f  "
                                 "l %+4d r %+4d  batt %3s%%  seen %.1f s ago" % (
                                     address, r.get("state", "?"), r.get("x_px", 0), r.get("y_px", 0),
                                     r.get("target", "?"), r.get("target_x_px", "?"), r.get("target_y_px", "?"),
                                     r.get("dist_px", 0), r.get("left", 0), r.get("right", 0), r.get("battery", "?"),
                                     r.get("age_s", 0)))
                for text in self.alerts.get(arena, {}):
                    lines.append("  ! " + text)
        return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="A live table of every positioncontrol arena on an MQTT broker.")
    parser.add_argument("broker", metavar="HOST[:PORT]")
    parser.add_argument("--user", help="the broker's user (password from POSITIONCONTROL_MQTT_PASSWORD)")
    parser.add_argument("--cafile", help="TLS, the broker's certificate checked against this file")
    parser.add_argument("--for", dest="seconds", type=float, help="print the table once after this many seconds")
    args = parser.parse_args()
    host, _, port = args.broker.partition(":")

    arenas = Arenas()
    client = new_client()
    if args.user:
        client.username_pw_set(args.user, os.environ.get("POSITIONCONTROL_MQTT_PASSWORD"))
    if args.cafile:
        client.tls_set(ca_certs=args.cafile)
    client.on_connect = lambda c, u, f, rc: c.subscribe([("positioncontrol/+/status", 1),
                                                         ("positioncontrol/+/robot/+/state", 0),
                                                         ("positioncontrol/+/alerts", 1)])
    client.on_message = lambda c, u, m: arenas.take(m.topic, m.payload)
    client.connect_async(host, int(port) if port else 1883)
    client.loop_start()
    try:
        if args.seconds is not None:
            time.sleep(args.seconds)
            print(arenas.table())
            return 0
        while True:
            # Home and clear, then the table.
            sys.stdout.write("\033[H\033[J%s\n%s  (Ctrl-C ends)\n" % (arenas.table(), time.strftime("%H:%M:%S")))
            sys.stdout.flush()
            time.sleep(1)
    except KeyboardInterrupt:
        return 0
    finally:
        client.loop_stop()
        client.disconnect()


if __name__ == "__main__":
    sys.exit(main())
