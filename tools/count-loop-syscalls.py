#!/usr/bin/env python3
"""Counts the system calls of positioncontrol's main thread per camera frame while it
drives, with its status screen on a pseudo-terminal, against arena-sim.

  tools/count-loop-syscalls.py --program BUILD/app/positioncontrol \\
      --simulator BUILD/sim/arena-sim [--particles 100] [--fps 30] [--seconds 20] \\
      [--program-args "--cycle receive"]

arena-sim reports the robot and PARTICLES - 1 still particles. Once the program
drives (its screen shows the report rate), strace -c follows the main thread alone
(the radio library's thread is left out) for SECONDS; the table says each call's
count per frame, and the wake-ups are the returns from the loop's waits (poll).
Needs strace; run it in a network namespace of its own on a quiet machine.
"""
import argparse
import os
import pty
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from arena_run import (free_port, program_env, start_simulator, stop, tracker_port_option,  # noqa: E402
                       wait_radio_address)


def read_until(fd, pattern, timeout):
    """Reads the pseudo-terminal until pattern shows; False on timeout."""
    seen = b""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                seen = (seen + os.read(fd, 65536))[-65536:]
            except OSError:
                return False
            if re.search(pattern, seen):
                return True
    return False


def drain(fd, seconds):
    """Keeps reading the terminal (as a console would) for the given time."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                os.read(fd, 65536)
            except OSError:
                return


def calls_from_summary(path):
    """(name, calls) from strace -c's table."""
    rows = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                rows.append((fields[-1], int(fields[3])))
    return rows


def calls_from_trace(path):
    """(name, calls) counted from strace -tt's lines, one call a line."""
    counts = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"\d\d:\d\d:\d\d\.\d+ (\w+)\(", line)
            if m:
                counts[m.group(1)] = counts.get(m.group(1), 0) + 1
    return list(counts.items())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--particles", type=int, default=100)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--calls", help="also write every call of the main thread to this file")
    parser.add_argument("--program-args", default="", help="more options for positioncontrol, e.g. \"--cycle receive\"")
    args = parser.parse_args()
    # The program runs in a work folder of its own: relative paths name files from here.
    args.program, args.simulator = os.path.abspath(args.program), os.path.abspath(args.simulator)

    work = tempfile.mkdtemp(prefix="syscalls-")
    tport, rport = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM)
    sim = start_simulator(args.simulator, tport, rport, os.path.join(work, "trace.csv"),
                          os.path.join(work, "trace.svg"), os.path.join(work, "sim.log"), args.seconds + 120,
                          ["--extra-particles", str(args.particles - 1), "--fps", str(args.fps), "--no-view"])
    program = None
    try:
        address = wait_radio_address(sim, sim.log_path)
        if address is None:
            print("arena-sim did not start", file=sys.stderr)
            return 1
        master, slave = pty.openpty()
        program = subprocess.Popen([args.program, "--address", address] + tracker_port_option(tport) + args.program_args.split(),
                                   stdin=slave, stdout=slave, stderr=slave, env=program_env(rport),
                                   cwd=work, start_new_session=True)
        os.close(slave)
        if not read_until(master, rb"Controller freq", 60):
            print("positioncontrol did not start driving", file=sys.stderr)
            return 1
        drain(master, 2.0)
        # A process takes one tracer, so --calls traces every call and counts from that.
        out = args.calls or os.path.join(work, "strace.txt")
        tracer = subprocess.Popen(["strace", "-tt" if args.calls else "-c", "-o", out, "-p", str(program.pid)],
                                  stderr=subprocess.DEVNULL)
        drain(master, args.seconds)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(timeout=10)
        os.write(master, b"q")
        drain(master, 2.0)
        frames = args.seconds * args.fps
        rows = calls_from_trace(out) if args.calls else calls_from_summary(out)
        total = sum(calls for _, calls in rows)
        print("main thread, %d particles at %d fps, %.0f s (%d frames):" % (args.particles, args.fps, args.seconds,
                                                                           frames))
        for name, calls in sorted(rows, key=lambda r: -r[1]):
            print("  %-16s %7.2f per frame" % (name, calls / frames))
        print("  %-16s %7.2f per frame" % ("total", total / frames))
        polls = sum(calls for name, calls in rows if name in ("poll", "ppoll"))
        print("  %-16s %7.2f per frame" % ("wake-ups (polls)", polls / frames))
        return 0
    finally:
        if program is not None and program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()
        stop(sim, signal.SIGINT, 10)


if __name__ == "__main__":
    sys.exit(main())
