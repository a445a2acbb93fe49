#!/usr/bin/env python3
"""The live views answer a fresh request while a crowd holds connections.

arena-sim's view, then positioncontrol's (--view, driving the simulator's robot),
is loaded with IDLE connections that send nothing (each reopened when the view
closes it) and SLOW clients that send their request a byte every half second (each
reconnecting when cut). Meanwhile fresh GET /state.json requests, one after another,
must each be answered within ANSWER_WAIT_S (a starved view does not answer at all).
How fast they are answered is a figure, not a check: the slowest and the median
answer are printed. One thread drives the whole crowd
through a selector. Every wait is bounded.
"""
import argparse
import errno
import resource
import selectors
import socket
import statistics
import sys
import tempfile
import threading
import time

from arena_run import ArenaRun, free_port, wait_for

IDLE = 1000
SLOW = 100
ANSWER_WAIT_S = 5.0
REQUESTS = 20
SLOW_BYTE_S = 0.5


class Crowd:
    """IDLE idle and SLOW trickling connections to 127.0.0.1:port until stop()."""

    def __init__(self, port):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.done = threading.Event()
        self.opened = 0
        self.held = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, slow):
        s = socket.socket()
        s.setblocking(False)
        err = s.connect_ex(("127.0.0.1", self.port))
        if err not in (0, errno.EINPROGRESS):
            s.close()
            return
        self.selector.register(s, selectors.EVENT_READ, {"slow": slow, "sent": 0})
        self.opened += 1

    def run(self):
        request = b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"y" * 1000
        for k in range(IDLE + SLOW):
            self.open(k >= IDLE)
        next_byte = time.monotonic() + SLOW_BYTE_S
        while not self.done.is_set():
            for key, _ in self.selector.select(0.05):
                try:
                    data = key.fileobj.recv(4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:  # closed by the view: open another in its place
                    self.selector.unregister(key.fileobj)
                    key.fileobj.close()
                    self.open(key.data["slow"])
            if time.monotonic() >= next_byte:
                next_byte += SLOW_BYTE_S
                for key in list(self.selector.get_map().values()):
                    if key.data["slow"]:
                        try:
                            key.fileobj.send(request[key.data["sent"] % len(request):][:1])
                            key.data["sent"] += 1
                        except OSError:
                            pass
            self.held = len(self.selector.get_map())
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()

    def stop(self):
        self.done.set()
        self.thread.join(5)


def get(port, path):
    """Seconds until the whole answer to GET path came, None when it did not."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=ANSWER_WAIT_S) as s:
            s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path).encode())
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
    except OSError:
        return None
    if not data.startswith(b"HTTP/1.1 200"):
        return None
    return time.monotonic() - start


def check_view(name, port):
    failures = []
    crowd = Crowd(port)
    try:
        if not wait_for(lambda: crowd.held >= IDLE + SLOW, 10.0):
            failures.append("%s: only %d of %d connections held" % (name, crowd.held, IDLE + SLOW))
        took = []
        for _ in range(REQUESTS):
            t = get(port, "/state.json")
            if t is None:
                failures.append("%s: GET /state.json not answered within %.0f s with %d connections held" % (
                    name, ANSWER_WAIT_S, crowd.held))
            if t is not None:
                took.append(t)
            time.sleep(0.1)  # a page's own pace, not a wait for anything
        if took:
            print("%s: %d fresh requests with %d connections held (%d opened): median %.4f s, slowest %.4f s"
                  % (name, len(took), crowd.held, crowd.opened, statistics.median(took), max(took)))
    finally:
        crowd.stop()
    return failures[:6]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--program", required=True, help="positioncontrol")
    args = parser.parse_args()
    # The crowd needs a descriptor per connection, beyond the usual soft limit of 1024.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = IDLE + SLOW + 256
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard) if hard != resource.RLIM_INFINITY
                                                    else wanted, hard))
    failures = []
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-views-crowded-"), duration_s=120,
                  view_port=True) as run:
        check_views(args, run, failures)
    return run.report("views_crowded", failures, last_bytes=2000)


def check_views(args, run, failures):
    address = run.address
    if address is None:
        failures.append("arena-sim did not start")
        return
    failures += check_view("arena-sim", run.view_port)
    controller_port = free_port(socket.SOCK_STREAM)
    program = run.start_program(args.program, ["--address", address, "--view", str(controller_port)])
    if not wait_for(lambda: "speed factor" in run.said() or program.poll() is not None, 30):
        failures.append("positioncontrol did not start driving")
    else:
        failures += check_view("positioncontrol", controller_port)
    if program.poll() is not None:
        failures.append("positioncontrol ended early with status %s" % program.returncode)
    else:
        program.stdin.write(b"q")
        program.stdin.flush()
        if program.wait(10) != 0:
            failures.append("positioncontrol ended with %s after q" % program.returncode)


if __name__ == "__main__":
    sys.exit(main())
