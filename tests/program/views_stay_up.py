#!/usr/bin/env python3
"""The live views stay up while clients hold connections.

arena-sim's view, then positioncontrol's (--view, driving the simulator's robot),
is loaded with TRICKLERS clients that send their request one byte a second (each
reconnects when the view cuts it) and IDLE connections that send nothing (reopened
when closed). Meanwhile `/` and the state request must each be answered, round after
round, and the frames must keep coming: the tracking stream's to a client of the
simulator, the frames the controller used (its view's frame number). A view that the
load starves answers late or not at all and holds the frames up for the whole load;
how fast it answers and how many frames came are figures the test prints (the goal is
an answer within ANSWER_GOAL_S and FPS frames a second), not bounds: they depend on
how busy the machine is. Every wait is bounded; each load runs LOAD_S seconds.
"""
import json
import argparse
import socket
import sys
import tempfile
import threading
import time

from arena_run import ArenaRun, free_port, wait_for

TRICKLERS = 20
IDLE = 100
LOAD_S = 6.0
ANSWER_GOAL_S = 1.0
# Longer than a loaded machine makes any answer take, far shorter than a starved view
# (its requests went unanswered for 15 s).
ANSWERED_S = 5.0
FPS = 30
# A stream held up by the load falls far below this share of FPS; a busy machine
# does not.
FRAMES_SHARE = 0.25


class Load:
    """Trickling and idle clients against 127.0.0.1:port until stop()."""

    def __init__(self, port):
        self.port = port
        self.done = threading.Event()
        self.threads = [threading.Thread(target=self.trickle, daemon=True) for _ in range(TRICKLERS)]
        self.threads += [threading.Thread(target=self.idle, daemon=True) for _ in range(IDLE)]
        self.connections = 0
        self.lock = threading.Lock()
        for t in self.threads:
            t.start()

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=2)
        with self.lock:
            self.connections += 1
        return s

    def trickle(self):
        request = b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"y" * 1000
        while not self.done.is_set():
            try:
                with self.connect() as s:
                    for byte in request:
                        if self.done.wait(1.0):
                            return
                        s.sendall(bytes([byte]))
            except OSError:
                self.done.wait(0.1)

    def idle(self):
        while not self.done.is_set():
            try:
                with self.connect() as s:
                    s.settimeout(0.2)
                    while not self.done.is_set():
                        try:
                            if s.recv(1) == b"":
                                break  # closed by the view: open another
                        except socket.timeout:
                            continue
            except OSError:
                self.done.wait(0.1)

    def stop(self):
        self.done.set()
        for t in self.threads:
            t.join(3)


def get(port, path):
    """Seconds until the whole answer to GET path came, None when it did not."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=ANSWERED_S) as s:
            s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path).encode())
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
    except OSError:
        return None
    took = time.monotonic() - start
    if not data.startswith(b"HTTP/1.1 200") or took > ANSWERED_S:
        return None
    return took


def controller_frames_in(view_port, seconds):
    """How far the frame the controller used moved on in that many seconds."""
    def frame():
        with socket.create_connection(("127.0.0.1", view_port), timeout=2) as s:
            s.sendall(b"GET /state.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data.split(b"\r\n\r\n", 1)[1])["frame"]
    first = frame()
    time.sleep(seconds)  # the span measured, not a wait for an event
    return frame() - first


def frames_in(port, seconds):
    """FRAMENUMBER lines a tracking client receives in that many seconds."""
    count = 0
    with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
        end = time.monotonic() + seconds
        s.settimeout(0.2)
        while time.monotonic() < end:
            try:
                count += s.recv(65536).count(b"$FRAMENUMBER")
            except socket.timeout:
                pass
    return count


def check_view(name, view_port, state_path, count_frames):
    failures = []
    load = Load(view_port)
    try:
        wait_for(lambda: load.connections >= TRICKLERS + IDLE, 5.0)
        frames = []
        counter = threading.Thread(target=lambda: frames.append(count_frames(LOAD_S)))
        counter.start()
        end = time.monotonic() + LOAD_S
        rounds = 0
        worst = 0.0
        late = 0
        while time.monotonic() < end:
            for path in ("/", state_path):
                took = get(view_port, path)
                if took is None:
                    failures.append("%s: GET %s not answered within %.0f s under load"
                                    % (name, path, ANSWERED_S))
                else:
                    worst = max(worst, took)
                    late += took > ANSWER_GOAL_S
            rounds += 1
            time.sleep(0.05)  # a page's own pace, not a wait for anything
        counter.join(LOAD_S + 5)
        print("%s: %d rounds, slowest answer %.3f s (%d over %.0f s), %d connections opened, "
              "%d frames in %.0f s (%d at %d a second)"
              % (name, rounds, worst, late, ANSWER_GOAL_S, load.connections, frames[0] if frames else -1,
                 LOAD_S, FPS * LOAD_S, FPS))
        if not frames or frames[0] < FRAMES_SHARE * FPS * LOAD_S:
            failures.append("%s: the frames were held up: %s frames in %.0f s, %d at %d a second"
                            % (name, frames[0] if frames else None, LOAD_S, FPS * LOAD_S, FPS))
    finally:
        load.stop()
    return failures[:6]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--program", required=True, help="positioncontrol")
    args = parser.parse_args()
    failures = []
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-views-"), duration_s=60, view_port=True) as run:
        check_views(args, run, failures)
    if run.sim.returncode not in (0, None):
        failures.append("arena-sim ended with status %s" % run.sim.returncode)
    return run.report("views", failures, last_bytes=2000)


def check_views(args, run, failures):
    address = run.address
    if address is None:
        failures.append("arena-sim did not start")
        return
    failures += check_view("arena-sim", run.view_port, "/state.json",
                           lambda seconds: frames_in(run.tracking_port, seconds))
    controller_port = free_port(socket.SOCK_STREAM)
    program = run.start_program(args.program, ["--address", address, "--view", str(controller_port)])
    if not wait_for(lambda: "speed factor" in run.said() or program.poll() is not None, 30):
        failures.append("positioncontrol did not start driving")
    else:
        failures += check_view("positioncontrol", controller_port, "/state.json",
                               lambda seconds: controller_frames_in(controller_port, seconds))
    program.stdin.write(b"q")
    program.stdin.flush()
    if program.wait(10) != 0:
        failures.append("positioncontrol ended with %s after q" % program.returncode)


if __name__ == "__main__":
    sys.exit(main())
