#!/usr/bin/env python3
"""The ways out of positioncontrol other than q, with the real program and arena-sim.

Each case starts its own arena-sim on free ports and runs the end-to-end copy of the
program (tracking port given with --tracker-port) against it:

- the tracking server cannot be reached at start: after --tracker-wait's seconds,
  counted on one line, one line naming 127.0.0.1, the port and the options to give
  them, nothing said of a robot that may be moving (none was commanded), exit status 1;
- the tracking server comes up 3 s after the program: the program waits for it,
  counting the seconds, and drives the robot;
- the tracking server closes the connection while the robot drives (a relay between
  the simulator and the program cuts it): one line saying so, exit status 1;
- SIGTERM while the robot drives: exit status 128 + 15;
- standard output is a pipe whose reader goes away while the robot drives: the
  program keeps control (a SIGPIPE must not end it with the robot driving), and a
  SIGTERM then stops it as usual;
- end of input at the prompt, after a refused address: a message, exit status 1;
- a bad option: refused on standard error, status 2; --help names every option;
- --address, --log FILE and --tracker-port: no prompt, the CSV log written, exit 0;
- a log that cannot be written while the robot drives (/dev/full, a file-size
  limit): one line on standard error, the robot driven on, exit status 4 after q;
  at the file-size limit the log ends with a whole row;
- --log to a FIFO: refused at once with one line that calls it a FIFO, exit 1;
  --telemetry to a FIFO nobody reads: the same; --telemetry to a FIFO that is read:
  the rows come through it while the robot drives, exit 0 after q.

Whenever the robot had been driven, its last commands in the simulator must be
wheels 0 and LEDs 0. Every wait is bounded.
"""
import argparse
import os
import resource
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from arena_run import (ArenaRun, finish, free_port, quit_with_q, read_text, robot_driven, show_outputs, trace_rows,
                       tracker_port_option, wait_for)
from fault_relay import TrackingRelay

START_TIMEOUT_S = 30.0  # identification and calibration take about 5 s


class Run(ArenaRun):
    def __init__(self, args, work, name):
        ArenaRun.__init__(self, args.simulator, os.path.join(work, name), duration_s=60)
        self.args = args

    def start_simulator(self):
        return ArenaRun.start_simulator(self) and self.address == "3456"

    def start_program(self, tracking_port, typed, pipe_output=False, options=None, file_size_limit=None):
        """pipe_output: standard output goes through a pipe copied to the log until
        close_output() closes the pipe's reading end. options: command-line options,
        which then name the tracking port themselves; by default only the port is given.
        file_size_limit: the program's RLIMIT_FSIZE [bytes]."""
        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        if options is None:
            options = tracker_port_option(tracking_port)
        output = {"stdout": subprocess.PIPE} if pipe_output else {}
        ArenaRun.start_program(self, self.args.program, options, tracker=False,
                               preexec_fn=limit_file_size if file_size_limit else None, **output)
        if pipe_output:
            self.copy_stop = threading.Event()
            self.copier = threading.Thread(target=self.copy_output, daemon=True)
            self.copier.start()
        self.type(typed)

    def copy_output(self):
        fd = self.program.stdout.fileno()
        with open(self.program_log, "ab", buffering=0) as log:
            while not self.copy_stop.is_set():
                ready, _, _ = select.select([fd], [], [], 0.05)
                if ready:
                    data = os.read(fd, 4096)
                    if not data:
                        break
                    log.write(data)

    def close_output(self):
        self.copy_stop.set()
        self.copier.join(5)
        self.program.stdout.close()

    def driving(self):
        """True once start-up is over and the simulator has seen non-zero wheels."""
        return robot_driven(self.program_log, self.trace)


def unreachable_tracking_server(run):
    port = free_port(socket.SOCK_STREAM)
    run.start_program(port, "3456\n", options=["--tracker-port", str(port), "--tracker-wait", "1"])
    status = run.wait_program(10)
    said = read_text(run.program_log)
    failures = []
    if status != 1:
        failures.append("exit status %s, expected 1" % status)
    for line in ("Waiting for the tracking server at 127.0.0.1 port %d (0 s) ... q quits" % port,
                 "127.0.0.1 port %d after waiting 1 s" % port, "--tracker-host", "--tracker-port"):
        if line not in said:
            failures.append("no %r" % line)
    if "may still be moving" in said:
        failures.append("said the robot may still be moving, though no command was sent")
    return failures


def late_tracking_server(run):
    port = free_port(socket.SOCK_STREAM)
    run.start_program(port, "3456\n")  # the default --tracker-wait, 10 s
    time.sleep(3.0)
    relay = TrackingRelay(run.tracking_port, accept_timeout_s=START_TIMEOUT_S, port=port)
    try:
        if not wait_for(lambda: run.driving() or run.program.poll() is not None, START_TIMEOUT_S):
            return ["the robot was not driven within %.0f s of the server's start" % START_TIMEOUT_S]
        failures = []
        said = read_text(run.program_log)
        if "Waiting for the tracking server at 127.0.0.1 port %d (1 s) ... q quits" % port not in said:
            failures.append("no line counting the seconds of the wait")
        run.program.send_signal(signal.SIGTERM)
        if run.wait_program(10) != 128 + 15:
            failures.append("exit status %s after SIGTERM" % run.program.returncode)
        return failures
    finally:
        relay.close()


def drive_then(run, tracking_port, end_run, expected_status, expected_line):
    run.start_program(tracking_port, "3456\n")
    if not wait_for(lambda: run.driving() or run.program.poll() is not None, START_TIMEOUT_S):
        return ["the robot was not driven within %.0f s" % START_TIMEOUT_S]
    if run.program.poll() is not None:
        return ["positioncontrol ended early with status %d" % run.program.returncode]
    time.sleep(0.5)
    end_run()
    status = run.wait_program(10)
    failures = []
    if status != expected_status:
        failures.append("exit status %s, expected %d" % (status, expected_status))
    if expected_line not in read_text(run.program_log):
        failures.append("no line %r" % expected_line)
    last = run.last_commands()
    if last != (0, 0, 0, 0, 0):
        failures.append("last commands %s, expected wheels 0 and LEDs 0" % (last,))
    return failures


def tracking_server_closes(run):
    relay = TrackingRelay(run.tracking_port, accept_timeout_s=START_TIMEOUT_S)
    try:
        return drive_then(run, relay.port, relay.close, 1, "tracking server closed the connection")
    finally:
        relay.close()


def sigterm_while_driving(run):
    return drive_then(run, run.tracking_port, lambda: run.program.send_signal(signal.SIGTERM), 128 + 15,
                      "Stopped by signal 15")


def output_reader_gone(run):
    run.start_program(run.tracking_port, "3456\n", pipe_output=True)
    if not wait_for(lambda: run.driving() or run.program.poll() is not None, START_TIMEOUT_S):
        return ["the robot was not driven within %.0f s" % START_TIMEOUT_S]
    run.close_output()
    time.sleep(1.0)  # about 30 status screens written into the broken pipe
    failures = []
    if run.program.poll() is not None:
        failures.append("positioncontrol ended with status %d when its output pipe closed"
                        % run.program.returncode)
    else:
        run.program.send_signal(signal.SIGTERM)
        status = run.wait_program(10)
        if status != 128 + 15:
            failures.append("exit status %s after SIGTERM, expected %d" % (status, 128 + 15))
    last = run.last_commands()
    if last != (0, 0, 0, 0, 0):
        failures.append("last commands %s, expected wheels 0 and LEDs 0" % (last,))
    return failures


def end_of_input_at_prompt(run):
    run.start_program(run.tracking_port, "abc\n")
    run.program.stdin.close()
    status = run.wait_program(10)
    said = read_text(run.program_log)
    failures = []
    if status != 1:
        failures.append("exit status %s, expected 1" % status)
    if said.count("Insert the robot0 address: ") != 2:
        failures.append("the prompt was not shown again after the refused address")
    if "end of input" not in said:
        failures.append("no message about the end of input")
    return failures


def bad_options_and_help(run):
    """A bad option is refused on standard error with status 2 before anything starts;
    --help names every option."""
    failures = []
    bad = subprocess.run([run.args.program, "--frobnicate"], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=10)
    if bad.returncode != 2:
        failures.append("--frobnicate: exit status %d, expected 2" % bad.returncode)
    if b"--frobnicate" not in bad.stderr or bad.stdout:
        failures.append("--frobnicate: the reason must be on standard error alone")
    usage = subprocess.run([run.args.program, "--help"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=10)
    for option in (b"--address", b"--log", b"--tracker-port", b"--telemetry", b"--version"):
        if usage.returncode != 0 or option not in usage.stdout:
            failures.append("--help does not explain %s" % option.decode())
    return failures


def address_log_and_port_options(run):
    """--address skips the prompt, --tracker-port names the simulator's port and --log
    writes the CSV log of the run."""
    csv_path = os.path.join(run.dir, "run.csv")
    run.start_program(run.tracking_port, "", options=["--address", "3456", "--log", csv_path,
                                                 "--tracker-port", str(run.tracking_port)])
    if not wait_for(lambda: run.driving() or run.program.poll() is not None, START_TIMEOUT_S):
        return ["the robot was not driven within %.0f s" % START_TIMEOUT_S]
    time.sleep(1.0)
    run.program.stdin.write(b"q")
    run.program.stdin.flush()
    status = run.wait_program(10)
    failures = []
    if status != 0:
        failures.append("exit status %s, expected 0" % status)
    if "Insert the robot" in read_text(run.program_log):
        failures.append("the prompt was shown although --address was given")
    rows = read_text(csv_path).splitlines()
    if not rows or rows[0] != "id,robX,robY,robTheta,targetX,targetY,targetDist,rotToTarget,l,r":
        failures.append("the CSV log has no header")
    elif len(rows) < 10 or not rows[1].startswith("0,"):
        failures.append("the CSV log has %d rows, expected one per control cycle" % (len(rows) - 1))
    last = run.last_commands()
    if last != (0, 0, 0, 0, 0):
        failures.append("last commands %s, expected wheels 0 and LEDs 0" % (last,))
    return failures


def log_write_error(file_size_limit):
    """A case where the log fails while the robot drives: on a full disk (/dev/full),
    or at a file-size limit (standard output through a pipe then, which the limit
    does not cover)."""
    def case(run):
        path = "/dev/full" if file_size_limit is None else os.path.join(run.dir, "limited.csv")
        pipe = file_size_limit is not None
        run.start_program(run.tracking_port, "", pipe_output=pipe, file_size_limit=file_size_limit,
                          options=["--address", "3456", "--log", path, "--tracker-port", str(run.tracking_port)])
        said_error = lambda: "could not be written" in read_text(run.program_log)
        failures = []
        if not wait_for(lambda: (run.driving() and said_error()) or run.program.poll() is not None,
                        START_TIMEOUT_S + 10):
            failures.append("no write error within %.0f s" % (START_TIMEOUT_S + 10))
        rows_at_error = len(trace_rows(run.trace))
        time.sleep(1.0)
        if not any(r["left"] != "0" or r["right"] != "0" for r in trace_rows(run.trace)[rows_at_error:]):
            failures.append("the robot was not driven on after the write error")
        status = None
        if run.program.poll() is None:
            run.program.stdin.write(b"q")
            run.program.stdin.flush()
            status = run.wait_program(10)
        if pipe:
            run.close_output()
        if status != 4:
            failures.append("exit status %s after q, expected 4" % run.program.poll())
        said = read_text(run.program_log)
        if said.count("could not be written") != 1 or ("CSV log %s" % path) not in said:
            failures.append("not one line naming the log and the error")
        if file_size_limit is not None:
            with open(path, "rb") as f:
                logged = f.read()
            rows = logged.split(b"\n")
            if not logged.endswith(b"\n") or any(r.count(b",") != 9 for r in rows[:-1]):
                failures.append("the log at the file-size limit does not end with a whole row: ...%r"
                                % logged[-80:])
        last = run.last_commands()
        if last != (0, 0, 0, 0, 0):
            failures.append("last commands %s, expected wheels 0 and LEDs 0" % (last,))
        return failures
    return case


def fifo_refused(option, said):
    """--log or --telemetry naming a FIFO that nobody reads: one line calling it a
    FIFO and exit 1 at once, where an ordinary open would wait for a reader for ever."""
    def case(run):
        fifo = os.path.join(run.dir, "fifo")
        os.mkfifo(fifo)
        run.start_program(run.tracking_port, "", options=["--address", "3456", option, fifo, "--tracker-port",
                                                     str(run.tracking_port)])
        status = run.wait_program(10)
        text = read_text(run.program_log)
        failures = []
        if status != 1:
            failures.append("exit status %s, expected 1" % status)
        if said not in text or "FIFO" not in text:
            failures.append("no line calling %s a FIFO: %r" % (fifo, text[-300:]))
        return failures
    return case


def telemetry_through_fifo(run):
    """--telemetry to a FIFO that a reader holds open: the rows come through."""
    fifo = os.path.join(run.dir, "telemetry.fifo")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    received = bytearray()
    done = threading.Event()

    def read_on():
        while not done.is_set():
            ready, _, _ = select.select([reader], [], [], 0.1)
            if ready:
                data = os.read(reader, 65536)
                received.extend(data)

    thread = threading.Thread(target=read_on, daemon=True)
    thread.start()
    failures = []
    try:
        run.start_program(run.tracking_port, "", options=["--address", "3456", "--telemetry", fifo, "--tracker-port",
                                                     str(run.tracking_port)])
        if not wait_for(lambda: run.driving() and received.count(b"\n") > 20 or run.program.poll() is not None,
                        START_TIMEOUT_S):
            failures.append("no telemetry rows through the FIFO within %.0f s" % START_TIMEOUT_S)
        quit_with_q(run.program, failures)
    finally:
        done.set()
        thread.join(5)
        os.close(reader)
    if not bytes(received).startswith(b"time_s,utc,frame,address"):
        failures.append("the FIFO did not bring the telemetry's header: %r" % bytes(received[:80]))
    return failures


CASES = [
    ("unreachable", unreachable_tracking_server),
    ("late tracking server", late_tracking_server),
    ("closed", tracking_server_closes),
    ("sigterm", sigterm_while_driving),
    ("output closed", output_reader_gone),
    ("eof", end_of_input_at_prompt),
    ("bad options", bad_options_and_help),
    ("options", address_log_and_port_options),
    ("log on a full disk", log_write_error(None)),
    ("log at a file-size limit", log_write_error(8192)),
    ("log to a FIFO", fifo_refused("--log", "it is a FIFO")),
    ("telemetry to an unread FIFO", fifo_refused("--telemetry", "it is a FIFO that no process reads")),
    ("telemetry through a FIFO", telemetry_through_fifo),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="positioncontrol")
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pc-ways-out-")
    failed = False
    for name, case in CASES:
        run = Run(args, work, name)
        try:
            failures = case(run) if run.start_simulator() else ["arena-sim did not start"]
        finally:
            run.close()
        for failure in failures:
            print("FAIL %s: %s" % (name, failure))
        if failures:
            failed = True
            show_outputs(name, (("arena-sim", run.sim_log), ("positioncontrol", run.program_log)), 2000)
        else:
            print("passed: %s" % name)
    return finish(work, failed)


if __name__ == "__main__":
    sys.exit(main())
