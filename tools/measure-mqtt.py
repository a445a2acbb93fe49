#!/usr/bin/env python3
"""Measures what positioncontrol --mqtt costs and how fast its stop acts, each
against Debian's mosquitto started here on a free port of 127.0.0.1 (a
configuration file of its own) with one client that takes every message.

  tools/measure-mqtt.py --program BUILD/app/positioncontrol \\
      --simulator BUILD/sim/arena-sim [--robots 100] [--seconds 30] [--repeat 3] \\
      [--tries 20] [--part load|stop|both] [--program-cpus LIST]

load: tools/measure-positioncontrol.py drives --robots robots at 30 fps, once
without --mqtt and once with --mqtt --mqtt-rate 10 (100 robots: 1,000 robot states
a second through the broker), --repeat times in turn; it gives the reaction median
(frame write -> wheel set) and the main thread's CPU of each run with the load
average, each pair's ratios, the medians of each case and the median of the pairs'
ratios.

stop: one robot drives its corners with --mqtt-commands; --tries times, while its
state says it drives far from its target, command/stop is published, and the time
to the first frame of arena-sim's trace with both wheels 0 is taken from the
frame's write time (arena-sim's --latency-csv, CLOCK_MONOTONIC as Python's
monotonic clock); then command/resume. A figure includes the wait for the next
frame (up to 33 ms at 30 fps).

--program-cpus (a taskset list, e.g. 9-11) runs the measured programs and their
simulator on those CPUs and the broker and this tool's client on the others it was
given, so that the load figures hold the program's own cost apart from the broker's
and the subscriber's.

Run it in a network namespace of its own (unshare -n, with lo up) on a quiet machine.
"""
import argparse
import csv
import json
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from arena_run import free_port, program_env, start_simulator, stop, tracker_port_option, wait_for, wait_radio_address  # noqa: E402

try:
    import paho.mqtt.client as mqtt
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.access("/usr/bin/python3",
                                                                                               os.X_OK):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("measure-mqtt.py needs paho-mqtt (Debian: python3-paho-mqtt)")


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def new_client():
    try:
        return mqtt.Client(mqtt.CallbackAPIVersion.VERSION1)
    except AttributeError:
        return mqtt.Client()


def start_broker(work):
    port = free_port(socket.SOCK_STREAM)
    config = os.path.join(work, "mosquitto.conf")
    with open(config, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n" % port)
    broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", config], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def up():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            return False
    if not wait_for(up, 10):
        sys.exit("mosquitto did not start")
    return broker, port


class Listener:
    """Takes every message on positioncontrol/#; keeps the newest robot state."""

    def __init__(self, port):
        self.count = 0
        self.latest = {}
        self.lock = threading.Lock()
        self.client = new_client()
        self.client.on_connect = lambda c, u, f, rc: c.subscribe("positioncontrol/#", 0)
        self.client.on_message = self.on_message
        self.client.connect("127.0.0.1", port)
        self.client.loop_start()

    def on_message(self, client, userdata, msg):
        with self.lock:
            self.count += 1
            if msg.topic.endswith("/state"):
                try:
                    self.latest[msg.topic] = (time.monotonic(), json.loads(msg.payload))
                except ValueError:
                    pass

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def load_part(args, port):
    measure = os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure-positioncontrol.py")
    cases = {"without --mqtt": "", "with --mqtt": "--mqtt 127.0.0.1:%d --mqtt-rate 10" % port}
    results = {name: [] for name in cases}
    listener = Listener(port)
    for _ in range(args.repeat):
        for name, extra in cases.items():
            before = listener.count
            started = time.monotonic()
            pinned = ["taskset", "-c", args.program_cpus] if args.program_cpus else []
            out = subprocess.run(pinned + [sys.executable, "-B", measure, "--program", args.program, "--simulator",
                                  args.simulator, "--robots", str(args.robots), "--runs",
                                  "%d@30" % args.robots, "--seconds", str(args.seconds),
                                  # 100 robots take minutes to identify: arena-sim outlives that.
                                  "--simulator-args=--no-view --duration %d" % (args.seconds + 900),
                                  "--program-args=" + extra],
                                 capture_output=True, text=True)
            messages = (listener.count - before) / (time.monotonic() - started)
            m = re.search(r"main thread ([\d.]+) %.*?median (\d+), p99 (\d+)", out.stdout)
            if not m:
                print(out.stdout + out.stderr)
                sys.exit("no figures from measure-positioncontrol.py")
            main_cpu, median, p99 = float(m.group(1)), float(m.group(2)), float(m.group(3))
            results[name].append((median, main_cpu))
            print("%s: reaction median %.0f us, p99 %.0f us, main thread %.2f %% of a core; broker delivered "
                  "%.0f messages/s over the whole run; load average %.1f" % (name, median, p99, main_cpu, messages,
                                                                            os.getloadavg()[0]))
            sys.stdout.flush()
        base, with_mqtt = results["without --mqtt"][-1], results["with --mqtt"][-1]
        print("  this pair, with / without: reaction %+.1f %%, main thread CPU %+.1f %%"
              % (100.0 * (with_mqtt[0] / base[0] - 1.0), 100.0 * (with_mqtt[1] / base[1] - 1.0)))
    listener.close()
    base = results["without --mqtt"]
    with_mqtt = results["with --mqtt"]
    bm, bc = statistics.median(r[0] for r in base), statistics.median(r[1] for r in base)
    wm, wc = statistics.median(r[0] for r in with_mqtt), statistics.median(r[1] for r in with_mqtt)
    print("medians of %d runs each: reaction %.0f -> %.0f us (%+.1f %%), main thread CPU %.2f -> %.2f %% (%+.1f %%)"
          % (args.repeat, bm, wm, 100.0 * (wm - bm) / bm, bc, wc, 100.0 * (wc - bc) / bc))
    # Each pair ran one case right after the other: its ratio holds less of the
    # machine's changing load than the medians of each case do.
    pairs = list(zip(base, with_mqtt))
    print("median of the %d pairs' ratios, with / without: reaction %+.1f %%, main thread CPU %+.1f %%"
          % (len(pairs), 100.0 * (statistics.median(w[0] / b[0] for b, w in pairs) - 1.0),
             100.0 * (statistics.median(w[1] / b[1] for b, w in pairs) - 1.0)))


def stop_part(args, port, work):
    trace = os.path.join(work, "trace.csv")
    latency = os.path.join(work, "latency.csv")
    sim_log = os.path.join(work, "arena-sim.log")
    tracking_port = free_port(socket.SOCK_STREAM)
    radio_port = free_port(socket.SOCK_DGRAM)
    sim = start_simulator(args.simulator, tracking_port, radio_port, trace, os.path.join(work, "trace.svg"),
                          sim_log, 900, ["--no-view", "--latency-csv", latency])
    address = wait_radio_address(sim, sim_log)
    program = subprocess.Popen([args.program, "--address", address, "--mqtt", "127.0.0.1:%d" % port,
                                "--mqtt-commands"] + tracker_port_option(tracking_port),
                               stdin=subprocess.PIPE, stdout=open(os.path.join(work, "pc.log"), "w"),
                               stderr=subprocess.STDOUT, env=program_env(radio_port))
    listener = Listener(port)
    topic = "positioncontrol/arena/robot/%s/state" % address
    sent = []

    def driving_far():
        with listener.lock:
            got = listener.latest.get(topic)
        if not got or time.monotonic() - got[0] > 0.3:
            return False
        s = got[1]
        return s["state"] == "driving" and (s["left"] != 0 or s["right"] != 0) and s["dist_px"] > 100

    try:
        for _ in range(args.tries):
            if not wait_for(driving_far, 60, 0.01):
                sys.exit("the robot did not drive")
            sent.append(time.monotonic_ns())
            listener.client.publish("positioncontrol/arena/command/stop", b"", qos=1)
            time.sleep(1.0)
            listener.client.publish("positioncontrol/arena/command/resume", b"", qos=1)
            time.sleep(1.0)
        program.stdin.write(b"q")
        program.stdin.flush()
        program.wait(20)
    finally:
        listener.close()
        stop(program, signal.SIGTERM, 10)
        stop(sim, signal.SIGINT, 10)
    writes = {}
    with open(latency, newline="") as f:
        for r in csv.DictReader(f):
            writes[int(r["frame"])] = int(r["frame_write_ns"])
    rows = []
    with open(trace, newline="") as f:
        for r in csv.DictReader(f):
            if r["address"] == address and int(r["frame"]) in writes:
                rows.append((writes[int(r["frame"])], int(r["left"]), int(r["right"])))
    rows.sort()
    delays = []
    for t0 in sent:
        first = next((w for w, left, right in rows if w > t0 and left == 0 and right == 0), None)
        delays.append((first - t0) / 1e6 if first is not None else float("inf"))
    within = sum(1 for d in delays if d <= 100.0)
    print("stop, publish -> first frame with wheels 0 [ms]: %s" % ", ".join("%.0f" % d for d in delays))
    print("%d of %d within 100 ms; median %.0f ms, longest %.0f ms" % (within, len(delays), statistics.median(delays),
                                                                       max(delays)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--robots", type=int, default=100)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tries", type=int, default=20)
    parser.add_argument("--part", choices=["load", "stop", "both"], default="both")
    parser.add_argument("--program-cpus", help="CPUs of the measured programs (taskset list); the broker and the "
                                               "tool's client get the others")
    args = parser.parse_args()
    if args.program_cpus:
        others = os.sched_getaffinity(0) - cpu_list(args.program_cpus)
        if not others:
            sys.exit("--program-cpus leaves no CPU for the broker")
        # Before the broker and the client's thread start: both inherit it.
        os.sched_setaffinity(0, others)
    work = tempfile.mkdtemp(prefix="pc-measure-mqtt-")
    broker, port = start_broker(work)
    try:
        if args.part in ("load", "both"):
            load_part(args, port)
        if args.part in ("stop", "both"):
            stop_part(args, port, work)
    finally:
        stop(broker, signal.SIGTERM, 10)
    print("files: " + work)


if __name__ == "__main__":
    sys.exit(main())
