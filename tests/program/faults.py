#!/usr/bin/env python3
"""positioncontrol under faults of its links, with the real program and arena-sim.

Every row runs its own arena-sim on free ports and the end-to-end copy of the program,
its tracking stream through a TrackingRelay and its radio through a RadioRelay
(fault_relay.py), types the robot's address and, when the row ends with q, q. The rows
run at the same time, one thread each:

- the tracking stream stalls for 5 s while the robot drives (connection kept open),
  and the robot's own particle lines are missing for 10 s while frame lines still
  come: "Tracking lost" shown while it lasts;
- the robot's lines are missing for the first 2.5 s after the program connects: the
  first identification fails, a later one succeeds and the robot drives;
- SIGQUIT while driving and while the robot spins for identification: status 131;
- standard output is a pipe nobody reads: the robot still reaches the corners in turn
  without touching a wall for about 15 s, and q ends the run;
- the terminal (a pseudo-terminal that is not the program's controlling terminal, so
  closing it sends no SIGHUP) goes away while driving: status 129;
- a line that never ends (20 MB of ","): "Tracking lost" shown while it comes, peak
  resident memory under 64 MB;
- the radio loses every datagram for 5 s while driving ("has not confirmed commands"
  shown, then the robot drives on and q gives "Robot 3456 stopped", status 0), and for
  good before q ("could not be confirmed", status 3).

From the simulator's trace (the robot's true pose and the wheel commands it received,
per frame): where the program drives the wheels, they are 0 after the robot's last
forwarded sighting (before the tracking fault clears, after the failed identification's
spin, after SIGQUIT during a spin), stay without forward motion while the tracking fault
lasts, and once it clears the robot drives again and enters a corner's reach circle. How
soon the wheels are 0 is a figure each row prints, not a bound: it depends on how busy
the machine is, and the watchdog's own time is the unit tests' (in fake time). Every run ends
with the robot's last commands wheels 0 and LEDs 0, except when the radio never comes
back: nothing can reach the robot then, and the exit status says so. Each row prints
one line of figures: time to wheels 0 and the distance driven after the last
sighting until the robot stood still, and the row's own figure (peak memory, corners).
"""
import argparse
import array
import fcntl
import math
import os
import pty
import resource
import select
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

from arena_run import (ArenaRun, corner_visits, corners_in_turn, finish, last_commands, poses, program_env,
                       read_text, show_outputs, stop, tracker_port_option, wait_for)
from fault_relay import RadioRelay, TrackingRelay

CM_PER_PX = 0.225
WATCH_S = 1.5             # identification's spin
START_TIMEOUT_S = 40.0    # address to driving; identification and calibration take about 5 s
CORNER_TIMEOUT_S = 30.0   # fault cleared to a corner entered
EXIT_TIMEOUT_S = 10.0
SIM_DURATION_S = 200      # longer than any row; the row ends it
ENDLESS_LINE_BYTES = 20 * 1024 * 1024
ENDLESS_LINE_SPREAD_S = 3.0
PEAK_MEMORY_LIMIT_KB = 64 * 1024
ROWS_TIMEOUT_S = 200.0    # every wait of a row is bounded well inside it


def index_of_frame(ps, frame):
    return next((i for i, p in enumerate(ps) if p.frame >= frame), len(ps))


def stop_figures(ps, start, end=None):
    """From index start (the last sighting): (seconds to the first row with wheels 0 or
    None if there was none before index end, index of that row, path in px until the
    robot stood still, or until end when it did not stop; wheels driven again before
    it stood still end the path there)."""
    end = len(ps) if end is None else min(end, len(ps))
    stopped = [p.left == 0 and p.right == 0 for p in ps]
    step = [math.hypot(ps[i + 1].x - ps[i].x, ps[i + 1].y - ps[i].y) for i in range(len(ps) - 1)]
    zero = next((i for i in range(start, end) if stopped[i]), None)
    rest = end - 1
    if zero is not None:
        rest = zero
        while rest + 1 < len(ps) and stopped[rest + 1] and step[rest] >= 0.01:
            rest += 1
    return (None if zero is None else ps[zero].t - ps[start].t), zero, sum(step[start:rest])


def read_bytes(path, offset=0):
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            return f.read().decode(errors="replace")
    except FileNotFoundError:
        return ""


def peak_memory_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


class Row:
    """One row's simulator, relays and program, and what was found."""

    def __init__(self, args, work, name, title):
        self.args, self.name, self.title = args, name, title
        # The program is started here, its links through the relays; the simulator by the arena run.
        self.arena = ArenaRun(args.simulator, os.path.join(work, name), duration_s=SIM_DURATION_S)
        self.dir, self.trace = self.arena.dir, self.arena.trace
        self.sim_log, self.program_log = self.arena.sim_log, self.arena.program_log
        self.sim = self.program = self.tracking = self.radio = None
        self.master = None
        self.failures = []
        self.figures = []

    def fail(self, text):
        self.failures.append(text)

    # Start and end.
    def start(self, drop_robot_first_s=0.0):
        """The row's simulator and the relays in front of it."""
        started = self.arena.start_simulator()
        self.sim = self.arena.sim
        if not started or self.arena.address != "3456":
            return False
        self.tracking = TrackingRelay(self.arena.tracking_port, drop_robot_first_s)
        self.radio = RadioRelay(self.arena.radio_port)
        return True

    def start_program(self, output="file"):
        """output: "file" (the row's log), "unread pipe" (a pipe nobody reads) or "pty"
        (stdin and stdout on a pseudo-terminal that is not the controlling terminal)."""
        env = program_env(self.radio.port)
        command = [self.args.program] + tracker_port_option(self.tracking.port)
        if output == "pty":
            self.master, slave = pty.openpty()
            self.program = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                                            env=env, cwd=self.dir, start_new_session=True)
            os.close(slave)
            self.reader_stop = threading.Event()
            self.reader = threading.Thread(target=self._read_terminal, daemon=True)
            self.reader.start()
        else:
            with open(self.program_log, "w") as log:
                self.program = subprocess.Popen(
                    command, stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE if output == "unread pipe" else log,
                    stderr=log, env=env, cwd=self.dir)
        self.type("3456\n")

    def _read_terminal(self):
        with open(self.program_log, "ab", buffering=0) as log:
            while not self.reader_stop.is_set():
                if select.select([self.master], [], [], 0.05)[0]:
                    try:
                        data = os.read(self.master, 4096)
                    except OSError:
                        return
                    if not data:
                        return
                    log.write(data)

    def hang_up_terminal(self):
        self.reader_stop.set()
        self.reader.join(5)
        os.close(self.master)
        self.master = None

    def type(self, text):
        if self.master is not None:
            os.write(self.master, text.encode())
        else:
            self.program.stdin.write(text.encode())
            self.program.stdin.flush()

    def output_size(self):
        try:
            return os.path.getsize(self.program_log)
        except FileNotFoundError:
            return 0

    def wait_exit(self, timeout_s):
        try:
            return self.program.wait(timeout_s)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.program is not None:
            stop(self.program, signal.SIGKILL, 5)
            for pipe in (self.program.stdin, self.program.stdout):
                if pipe is not None:
                    pipe.close()
        if self.master is not None:
            self.hang_up_terminal()
        if self.sim is not None:
            stop(self.sim, signal.SIGINT, 10)
        for relay in (self.tracking, self.radio):
            if relay is not None:
                relay.close()

    # Waits and checks while the row runs.
    def alive(self):
        return self.program.poll() is None

    def wait_driving(self):
        """True once the program drives the robot (radio commands seen), and, a second
        on, at a moment the commands move it forward."""
        if not wait_for(lambda: self.radio.drive_seen.is_set() or not self.alive(), START_TIMEOUT_S):
            self.fail("the robot was not driven within %.0f s" % START_TIMEOUT_S)
            return False
        time.sleep(1.0)
        wait_for(lambda: self.radio.driving_now() or not self.alive(), 10.0, 0.005)
        if not self.alive():
            self.fail("positioncontrol ended early with status %d" % self.program.returncode)
            return False
        return True

    def wait_corner_after(self, frame):
        """Waits (bounded) until the live trace shows a corner entered after frame."""
        def entered():
            ps = poses(self.trace)
            start = index_of_frame(ps, frame)
            return any(i > start for i, _ in corner_visits(ps))
        wait_for(lambda: entered() or not self.alive(), CORNER_TIMEOUT_S, 0.5)

    def expect_said(self, text, offset=0, when=""):
        if text not in read_bytes(self.program_log, offset):
            self.fail("the program's output has no %r%s" % (text, when))

    def quit_with_q(self, expected_status=0):
        if not self.alive():
            self.fail("positioncontrol ended before q with status %d" % self.program.returncode)
            return
        self.type("q")
        began = time.monotonic()
        status = self.wait_exit(EXIT_TIMEOUT_S)
        if status is None:
            self.fail("still running %.0f s after q, waiting in %s" % (EXIT_TIMEOUT_S, self.waiting_in()))
        elif status != expected_status:
            self.fail("exit status %s after q, expected %d" % (status, expected_status))
        return time.monotonic() - began

    def waiting_in(self):
        """The kernel function the program's main thread sleeps in (e.g. pipe_write)."""
        try:
            with open("/proc/%d/wchan" % self.program.pid) as f:
                return f.read().strip() or "nothing (running)"
        except OSError:
            return "unknown"

    def expect_status(self, expected, timeout_s=EXIT_TIMEOUT_S):
        began = time.monotonic()
        status = self.wait_exit(timeout_s)
        if status != expected:
            self.fail("exit status %s, expected %d" % (status, expected))
        return time.monotonic() - began

    def end(self, robot_stopped=True):
        """Ends the simulator; its trace is complete from here on. The robot's last
        commands, as the program left them (a program still running is not asked to
        stop it), must be wheels 0 and LEDs 0 unless robot_stopped is False."""
        last = last_commands(self.sim, self.trace)
        if robot_stopped and last != (0, 0, 0, 0, 0):
            self.fail("last commands %s, expected wheels 0 and LEDs 0" % (last,))
        return last

    # Figures and checks on the whole trace.
    def stop_after(self, ps, start, end=None, must_stop=True, what="the last sighting"):
        """Reports the time to wheels 0 and the distance driven from index start until
        the robot stood still, and with must_stop fails when the wheels were never 0
        before index end; returns the zero row."""
        seconds, zero, path = stop_figures(ps, start, end)
        if seconds is None:
            window = "before the fault cleared" if end is not None else "before the run ended"
            self.figures.append("wheels never 0 %s; moved %.1f px (%.1f cm) after %s"
                                % (window, path, path * CM_PER_PX, what))
        else:
            self.figures.append("wheels 0 %.3f s after %s, moved %.1f px (%.1f cm) until still"
                                % (seconds, what, path, path * CM_PER_PX))
        if must_stop and seconds is None:
            self.fail("wheels never 0 after %s" % what)
        return zero

    def sighting_index(self, ps, frame):
        if frame is None:
            self.fail("the robot was never seen before the fault")
            return None
        return index_of_frame(ps, frame)

    def check_stopped_then_drives_on(self, ps, fault):
        """Tracking fault: wheels 0 in time, no forward motion until it cleared, then
        driving and a corner."""
        start = self.sighting_index(ps, fault.sighting_frame)
        if start is None:
            return
        end = index_of_frame(ps, fault.end_frame) if fault.end_frame is not None else len(ps)
        zero = self.stop_after(ps, start, end)
        if zero is not None:
            moving = next((p for p in ps[zero:end] if p.left + p.right != 0), None)
            if moving is not None:
                self.fail("the robot drove blind during the fault (frame %d, wheels %d %d)"
                          % (moving.frame, moving.left, moving.right))
        self.check_drives_on(ps, end)

    def check_drives_on(self, ps, end):
        if not any(p.left + p.right != 0 for p in ps[end:]):
            self.fail("the robot was not driven again after the fault")
        if not any(i > end for i, _ in corner_visits(ps)):
            self.fail("no corner reached after the fault")


# The rows.
def tracking_fault(begin, check_after=None):
    """A tracking fault while driving: "Tracking lost" shown while it lasts, the robot
    stopped within the bound and driven on once it has cleared."""
    def row_case(row):
        row.start_program()
        if not row.wait_driving():
            return
        offset = row.output_size()
        fault = begin(row)
        if not fault.done.wait(30.0):
            row.fail("the fault did not end")
        row.expect_said("Tracking lost", offset, " while the fault lasted")
        if check_after:
            check_after(row)
        row.wait_corner_after(fault.end_frame or 0)
        row.quit_with_q(0)
        row.end()
        row.check_stopped_then_drives_on(poses(row.trace), fault)
    return row_case


def peak_memory_under_limit(row):
    peak = peak_memory_kb(row.program.pid)
    row.figures.append("peak resident memory %s"
                       % ("unknown" if peak is None else "%.1f MB" % (peak / 1024.0)))
    if peak is None or peak >= PEAK_MEMORY_LIMIT_KB:
        row.fail("peak resident memory %s kB, expected under %d kB" % (peak, PEAK_MEMORY_LIMIT_KB))


def first_identification_fails(row):
    row.start_program()
    if not row.wait_driving():
        return
    row.expect_said("Identification attempt 1 failed")
    row.wait_corner_after(0)
    row.quit_with_q(0)
    row.end()
    ps = poses(row.trace)
    spin = next((i for i, p in enumerate(ps) if (p.left, p.right) == (-20, 20)), None)
    if spin is None:
        row.fail("the robot never spun")
        return
    row.stop_after(ps, spin, what="the failed attempt's spin began (watch %.1f s)" % WATCH_S)
    drive = next((i for i, p in enumerate(ps) if p.left + p.right != 0), len(ps))
    row.check_drives_on(ps, drive)


def sigquit(when_spinning):
    def row_case(row):
        row.start_program()
        if when_spinning:
            if not wait_for(lambda: row.radio.spin_seen.is_set() or not row.alive(), START_TIMEOUT_S):
                row.fail("the robot did not spin for identification")
                return
            time.sleep(0.4)
        elif not row.wait_driving():
            return
        sighting = row.tracking.sighting_frame
        row.program.send_signal(signal.SIGQUIT)
        row.expect_status(128 + signal.SIGQUIT)
        row.expect_said("Stopped by signal 3")
        row.end()
        ps = poses(row.trace)
        start = row.sighting_index(ps, sighting)
        if start is not None:
            row.stop_after(ps, start, must_stop=when_spinning)
    return row_case


def output_never_read(row):
    row.start_program("unread pipe")
    if not row.wait_driving():
        return
    first = row.tracking.upstream_frame
    time.sleep(15.0)
    last = row.tracking.upstream_frame
    unread = array.array("i", [0])
    fcntl.ioctl(row.program.stdout.fileno(), termios.FIONREAD, unread)
    row.figures.append("%d bytes unread in the output pipe" % unread[0])
    took = row.quit_with_q(0)
    if took is not None and not row.alive():
        row.figures.append("ended %.2f s after q" % took)
    row.end()
    ps = poses(row.trace)
    window = ps[index_of_frame(ps, first):index_of_frame(ps, last)]
    visits = corner_visits(window)
    in_turn = corners_in_turn(visits)
    row.figures.append("%d corner(s) entered in %.1f s of driving, %d in turn"
                       % (len(visits), (last - first) / 30.0, in_turn))
    if in_turn < 3:
        row.fail("only %d corners reached in turn in %.0f s of driving" % (in_turn, (last - first) / 30.0))
    verdict = read_text(row.sim_log)
    if "wall contacts 0" not in verdict:
        row.fail("wall contacts in the verdict: %s"
                 % next((l for l in verdict.splitlines() if "wall contacts" in l), "none found"))


def terminal_goes_away(row):
    row.start_program("pty")
    if not row.wait_driving():
        return
    sighting = row.tracking.sighting_frame
    row.hang_up_terminal()
    took = row.expect_status(128 + signal.SIGHUP)
    if row.alive():
        row.figures.append("still running %.0f s after the terminal went away" % took)
    else:
        row.figures.append("ended %.2f s after the terminal went away" % took)
    row.end()
    ps = poses(row.trace)
    start = row.sighting_index(ps, sighting)
    if start is not None:
        row.stop_after(ps, start, must_stop=False)


def radio_loss(clears):
    def row_case(row):
        row.start_program()
        if not row.wait_driving():
            return
        offset = row.output_size()
        sighting = row.tracking.sighting_frame
        fault = row.radio.drop(5.0 if clears else None)
        if clears:
            fault.done.wait(30.0)
            end_frame = row.tracking.upstream_frame
            row.expect_said("has not confirmed commands", offset, " while the radio was lost")
            row.wait_corner_after(end_frame)
            row.quit_with_q(0)
            row.expect_said("Robot 3456 stopped", offset)
        else:
            time.sleep(3.0)
            end_frame = None
            row.quit_with_q(3)
            row.expect_said("could not be confirmed", offset)
        last = row.end(robot_stopped=clears)
        ps = poses(row.trace)
        start = row.sighting_index(ps, sighting)
        if start is None:
            return
        end = index_of_frame(ps, end_frame) if clears else None
        row.stop_after(ps, start, end, must_stop=False, what="the radio was lost")
        if clears:
            row.check_drives_on(ps, end)
        else:
            row.figures.append("last commands the robot received: %s" % (last,))
    return row_case


ROWS = [
    ("stall", "tracking stream stalls 5 s while driving",
     tracking_fault(lambda row: row.tracking.stall(5.0)), 0.0),
    ("robot unseen", "robot's own lines missing 10 s while driving",
     tracking_fault(lambda row: row.tracking.drop_robot(10.0)), 0.0),
    ("identification", "first identification attempt fails", first_identification_fails, 2.5),
    ("sigquit driving", "SIGQUIT while driving", sigquit(False), 0.0),
    ("sigquit spinning", "SIGQUIT during identification", sigquit(True), 0.0),
    ("output unread", "standard output a pipe nobody reads", output_never_read, 0.0),
    ("terminal gone", "terminal goes away without SIGHUP", terminal_goes_away, 0.0),
    ("endless line", "a line that never ends (20 MB of ',')",
     tracking_fault(lambda row: row.tracking.inject_endless_line(ENDLESS_LINE_BYTES,
                                                                 ENDLESS_LINE_SPREAD_S),
                    peak_memory_under_limit), 0.0),
    ("radio lost 5 s", "radio datagrams lost 5 s while driving", radio_loss(True), 0.0),
    ("radio lost", "radio datagrams lost until q", radio_loss(False), 0.0),
]


def run_row(row, case, drop_robot_first_s):
    try:
        if row.start(drop_robot_first_s):
            case(row)
        else:
            row.fail("arena-sim did not start")
    except Exception as e:  # a broken row must not hide the others' results
        row.fail("test error: %r" % e)
    finally:
        row.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="positioncontrol")
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)  # the program runs in its row's folder
    # SIGQUIT's default action would leave a core file per run.
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))

    began = time.monotonic()
    work = tempfile.mkdtemp(prefix="pc-faults-")
    rows = [(Row(args, work, name, title), case, drop) for name, title, case, drop in ROWS]
    threads = [threading.Thread(target=run_row, args=r, daemon=True) for r in rows]
    for t in threads:
        t.start()
    deadline = began + ROWS_TIMEOUT_S
    for t, (row, _, _) in zip(threads, rows):
        t.join(max(0.0, deadline - time.monotonic()))
        if t.is_alive():
            row.fail("the row did not finish within %.0f s" % ROWS_TIMEOUT_S)
            row.close()

    failed = False
    for row, _, _ in rows:
        figures = "; ".join(row.figures) or "no figures"
        print("%s %s: %s" % ("FAIL" if row.failures else "passed", row.title, figures))
        for failure in row.failures:
            print("  FAIL %s: %s" % (row.name, failure))
    for row, _, _ in rows:
        if row.failures:
            failed = True
            show_outputs(row.name, (("arena-sim", row.sim_log), ("positioncontrol", row.program_log)),
                         1500)
    print("rows took %.0f s" % (time.monotonic() - began))
    return finish(work, failed)


if __name__ == "__main__":
    sys.exit(main())
