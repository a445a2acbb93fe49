"""What the process tests share: free ports, bounded waits, starting arena-sim and
reading its robots' addresses, the program's environment, stopping a process, one
arena run with all of these (ArenaRun), and the robot's last commands and the
corners it reached in turn in the simulator's trace."""
import csv
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import time
from collections import namedtuple



def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout_s, step_s=0.1):
    """The predicate's first true value within timeout_s, else its value at the end."""
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(step_s)
    return predicate()


def stop(proc, sig, timeout_s):
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout_s)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)


def start_simulator(simulator, tracking_port, radio_port, trace, svg, log_path, duration_s,
                    extra_args=()):
    """arena-sim on the given ports, its output into log_path (kept as the process's
    log_path, where last_commands() reads the verdict)."""
    with open(log_path, "w") as log:
        sim = subprocess.Popen(
            [simulator, "--port", str(tracking_port), "--radio-port", str(radio_port),
             "--trace", trace, "--svg", svg, "--duration", str(duration_s)] + list(extra_args),
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    sim.log_path = log_path
    return sim


def robot_addresses(log_path):
    """The robots' radio addresses in the simulator's output so far, in its order."""
    return re.findall(r"^radio address (\d+)", read_text(log_path), re.M)


def radio_address(log_path):
    """The first robot's radio address in the simulator's output, or None."""
    addresses = robot_addresses(log_path)
    return addresses[0] if addresses else None


def wait_radio_address(sim, log_path, timeout_s=10.0):
    """The address once the simulator prints it; None if it ends or times out first."""
    found = wait_for(lambda: radio_address(log_path) or sim.poll() is not None, timeout_s)
    return found if isinstance(found, str) else None


class ArenaRun:
    """One arena run in a folder of its own: arena-sim on free ports with the given
    options, its robots' radio addresses, positioncontrol against it with its options
    and typed lines, and both stopped at the end. A simulator that finds a port taken
    starts again on new ones: a port found free may be taken by another case's socket
    before the simulator binds it, since cases run at once. As a context manager the
    simulator starts on entry (addresses empty when it did not) and all ends on exit.

    tracking_port: a fixed tracking port instead of a free one. view_port: True gives
    the simulator's live view a free port of its own (view_port then holds it); else
    sim_options say what the view does."""

    START_ATTEMPTS = 5
    ADDRESS_TIMEOUT_S = 10.0

    def __init__(self, simulator, folder, robots=1, sim_options=(), duration_s=120, trace_name="trace",
                 tracking_port=None, view_port=False):
        self.simulator = simulator
        self.dir = folder
        os.makedirs(folder, exist_ok=True)
        self.robots = robots
        self.sim_options = list(sim_options)
        self.duration_s = duration_s
        self.fixed_tracking_port = tracking_port
        self.wants_view_port = view_port
        self.trace = os.path.join(folder, trace_name + ".csv")
        self.svg = os.path.join(folder, trace_name + ".svg")
        self.sim_log = os.path.join(folder, "arena-sim.log")
        self.program_log = os.path.join(folder, "positioncontrol.log")
        self.tracking_port = self.radio_port = self.view_port = None
        self.sim = self.program = None
        self.addresses = []

    def __enter__(self):
        self.start_simulator()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    @property
    def address(self):
        """The first robot's radio address, None before the simulator printed it."""
        return self.addresses[0] if self.addresses else None

    def start_simulator(self):
        """True once the simulator printed every robot's address (in self.addresses)."""
        for _ in range(self.START_ATTEMPTS):
            self.tracking_port = self.fixed_tracking_port or free_port(socket.SOCK_STREAM)
            self.radio_port = free_port(socket.SOCK_DGRAM)
            options = list(self.sim_options)
            if self.wants_view_port:
                self.view_port = free_port(socket.SOCK_STREAM)
                options += ["--view-port", str(self.view_port)]
            if self.robots != 1:
                options = ["--robots", str(self.robots)] + options
            self.sim = start_simulator(self.simulator, self.tracking_port, self.radio_port, self.trace, self.svg,
                                       self.sim_log, self.duration_s, options)
            wait_for(lambda: len(robot_addresses(self.sim_log)) >= self.robots or self.sim.poll() is not None,
                     self.ADDRESS_TIMEOUT_S)
            self.addresses = robot_addresses(self.sim_log)
            if len(self.addresses) >= self.robots:
                return True
            self.addresses = []
            stop(self.sim, signal.SIGINT, 10)
            if "already in use" not in read_text(self.sim_log):
                return False
        return False

    def start_program(self, program, options=(), typed="", env=None, tracker=True, prefix=(), **popen):
        """positioncontrol (after prefix, e.g. an emulator) with --tracker-port of this
        run's simulator unless tracker is False, then options; the radio library's port
        in its environment, updated with env; typed written to its standard input; its
        output in program_log unless popen says otherwise."""
        command = list(prefix) + [program] + (tracker_port_option(self.tracking_port) if tracker else []) \
            + list(options)
        environment = program_env(self.radio_port)
        environment.update(env or {})
        popen.setdefault("stdin", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.STDOUT)
        with open(self.program_log, "w") as log:
            popen.setdefault("stdout", log)
            self.program = subprocess.Popen(command, env=environment, **popen)
        if typed:
            self.type(typed)
        return self.program

    def type(self, text):
        self.program.stdin.write(text.encode())
        self.program.stdin.flush()

    def said(self):
        """The program's output so far."""
        return read_text(self.program_log)

    def wait_program(self, timeout_s):
        """The program's exit status within timeout_s, None if it is still running."""
        try:
            return self.program.wait(timeout_s)
        except subprocess.TimeoutExpired:
            return None

    def quit(self, timeout_s=10):
        """Types q (unless the program already ended) and returns wait_program's status."""
        if self.program.poll() is None:
            self.type("q")
        return self.wait_program(timeout_s)

    def verdict(self):
        """Ends the simulator (SIGINT, for its verdict) and returns its whole output."""
        stop(self.sim, signal.SIGINT, 10)
        return read_text(self.sim_log)

    def last_commands(self):
        return last_commands(self.sim)

    def report(self, name, failures, last_bytes=3000, passed=None):
        """The script's exit status: each failure printed, then the ends of the
        simulator's and the program's outputs; else the passed line, if any."""
        for failure in failures:
            print("FAIL: " + failure)
        if failures:
            show_outputs(name, [("arena-sim", self.sim_log), ("positioncontrol", self.program_log)], last_bytes)
        elif passed:
            print(passed)
        return finish(self.dir, bool(failures))

    def close(self):
        if self.program is not None:
            stop(self.program, signal.SIGTERM, 5)
        if self.sim is not None:
            stop(self.sim, signal.SIGINT, 10)


def program_env(radio_port):
    """Environment of positioncontrol in a run: the simulated radio library's port.
    The tracking port is the program's own option, tracker_port_option()."""
    return dict(os.environ, ARENA_SIM_RADIO_PORT=str(radio_port))


def tracker_port_option(tracking_port):
    """The command-line option that points positioncontrol at the run's simulator."""
    return ["--tracker-port", str(tracking_port)]


def read_text(path):
    """The file's text so far; empty when it does not exist (yet)."""
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def quit_with_q(program, failures, expected_status=0):
    """Types q to a running program and expects it to end with expected_status within
    10 s; a program that already ended is a failure of its own."""
    if program.poll() is not None:
        failures.append("positioncontrol ended early with status %d" % program.returncode)
        return
    program.stdin.write(b"q")
    program.stdin.flush()
    try:
        status = program.wait(10)
        if status != expected_status:
            failures.append("positioncontrol exit status %d after q, expected %d" % (status, expected_status))
    except subprocess.TimeoutExpired:
        failures.append("positioncontrol did not end within 10 s of q")


def trace_rows(trace_path):
    """The trace's complete rows so far (a row still being written is left out)."""
    try:
        with open(trace_path, newline="") as f:
            return [r for r in csv.DictReader(f) if r.get("blue") not in (None, "")]
    except FileNotFoundError:
        return []


# The target rectangle in visiting order [px], and the controller's arrival distance.
CORNERS = [(225, 175), (425, 175), (425, 325), (225, 325)]
REACH_PX = 55.0

Pose = namedtuple("Pose", "frame t x y left right")


def poses(trace_path, address=None):
    """The per-frame rows of the robot with this address (of any robot when None: a
    run of one robot)."""
    return [Pose(int(r["frame"]), float(r["time_s"]), float(r["x_px"]), float(r["y_px"]),
                 int(r["left"]), int(r["right"]))
            for r in trace_rows(trace_path)
            if address is None or r["address"] == address]


def corner_visits(ps, corners=CORNERS, reach_px=REACH_PX):
    """(index, corner) each time the centre enters the reach circle of a corner other
    than the last one entered, as the simulator's verdict counts them; the corners
    are the waypoints of a run's course (the rectangle unless given)."""
    visits = []
    for i, p in enumerate(ps):
        for k, (cx, cy) in enumerate(corners):
            if math.hypot(p.x - cx, p.y - cy) <= reach_px:
                if not visits or visits[-1][1] != k:
                    visits.append((i, k))
                break
    return visits


def corners_in_turn(visits, start=None, count=len(CORNERS)):
    """The longest run of visits each following the previous one in the cycle 0 1 ..
    count-1, counted only from a visit to corner start when one is given."""
    best = run = 0
    for n, (_, k) in enumerate(visits):
        if n > 0 and run > 0 and (visits[n - 1][1] + 1) % count == k:
            run += 1
        else:
            run = 1 if start is None or k == start else 0
        best = max(best, run)
    return best


def verdict_commands(sim_output):
    """address -> (left, right, red, green, blue) of each robot's last commands, as
    the simulator's verdict prints them at exit."""
    return {m.group(1): tuple(int(v) for v in m.group(2, 3, 4, 5, 6))
            for m in re.finditer(r"^robot (\d+) last commands: wheels (-?\d+) (-?\d+), led (\d+) (\d+) (\d+)$",
                                 sim_output, re.M)}


def last_commands(sim, trace_path=None):
    """Lets the simulator take the final datagrams, ends it (SIGINT, for its verdict)
    and returns its first robot's last (left, right, red, green, blue) from the
    verdict, None if there is none."""
    time.sleep(0.3)
    stop(sim, signal.SIGINT, 10)
    commands = list(verdict_commands(read_text(sim.log_path)).values())
    return commands[0] if commands else None


def show_outputs(name, logs, last_bytes):
    """Prints the end of each (label, path) log of a failed case."""
    for label, path in logs:
        print("---- %s output of %s (last %d bytes) ----" % (label, name, last_bytes))
        try:
            with open(path, errors="replace") as f:
                print(f.read()[-last_bytes:])
        except FileNotFoundError:
            print("")


def robot_driven(program_log, trace_path):
    """True once start-up is over (the program printed its speed factor) and the
    simulator's trace has a non-zero wheel command."""
    if "speed factor" not in read_text(program_log):
        return False
    return any(r.get("left") not in (None, "0") or r.get("right") not in (None, "0")
               for r in trace_rows(trace_path))


def finish(work, failed):
    """The script's exit status; a failed run keeps its files for a look."""
    if failed:
        print("files of the runs kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0
