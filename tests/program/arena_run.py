"""What the process tests share: free ports, bounded waits, starting arena-sim and
reading its robot's address, the program's environment, stopping a process, and
the robot's last commands in the simulator's trace."""
import csv
import os
import re
import shutil
import signal
import socket
import subprocess
import time

COMMANDS = ("left", "right", "red", "green", "blue")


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
    """arena-sim on the given ports, its output into log_path."""
    with open(log_path, "w") as log:
        return subprocess.Popen(
            [simulator, "--port", str(tracking_port), "--radio-port", str(radio_port),
             "--trace", trace, "--svg", svg, "--duration", str(duration_s)] + list(extra_args),
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)


def radio_address(log_path):
    """The first robot's radio address in the simulator's output, or None."""
    try:
        with open(log_path, errors="replace") as f:
            m = re.search(r"^radio address (\d+)", f.read(), re.M)
    except FileNotFoundError:
        return None
    return m.group(1) if m else None


def wait_radio_address(sim, log_path, timeout_s=10.0):
    """The address once the simulator prints it; None if it ends or times out first."""
    found = wait_for(lambda: radio_address(log_path) or sim.poll() is not None, timeout_s)
    return found if isinstance(found, str) else None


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


def quit_with_q(program, failures):
    """Types q to a running program and expects it to end with 0 within 10 s; a
    program that already ended is a failure of its own."""
    if program.poll() is not None:
        failures.append("positioncontrol ended early with status %d" % program.returncode)
        return
    program.stdin.write(b"q")
    program.stdin.flush()
    try:
        status = program.wait(10)
        if status != 0:
            failures.append("positioncontrol exit status %d after q, expected 0" % status)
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


def corners_in_turn(trace_path, start=0, address=None):
    """Corners reached so far in the order start, start + 1, ... (mod 4) by the robot
    with this address (trace rows of any robot when None: a run of one robot)."""
    reached = 0
    for row in trace_rows(trace_path):
        if row["frame"] == "end" or (address is not None and row["address"] != address):
            continue
        cx, cy = CORNERS[(start + reached) % len(CORNERS)]
        if ((float(row["x_px"]) - cx) ** 2 + (float(row["y_px"]) - cy) ** 2) ** 0.5 <= REACH_PX:
            reached += 1
    return reached


def last_commands(sim, trace_path):
    """Lets the simulator take the final datagrams, ends it (SIGINT, for its verdict)
    and returns the last row's (left, right, red, green, blue), None if there is none."""
    time.sleep(0.3)
    stop(sim, signal.SIGINT, 10)
    rows = trace_rows(trace_path)
    if not rows:
        return None
    return tuple(int(float(rows[-1][k])) for k in COMMANDS)


def show_outputs(name, logs, last_bytes):
    """Prints the end of each (label, path) log of a failed case."""
    for label, path in logs:
        print("---- %s output of %s (last %d bytes) ----" % (label, name, last_bytes))
        try:
            with open(path, errors="replace") as f:
                print(f.read()[-last_bytes:])
        except FileNotFoundError:
            print("")


def finish(work, failed):
    """The script's exit status; a failed run keeps its files for a look."""
    if failed:
        print("files of the runs kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0
