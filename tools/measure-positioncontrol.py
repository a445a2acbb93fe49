#!/usr/bin/env python3
"""Measures positioncontrol against arena-sim at 30 fps: CPU use over a window of
driving, and the reaction latency from the simulator writing a frame to the radio
library stamping the wheel command that frame caused (and, apart, the radio part:
stamp to arrival at the simulator).

  tools/measure-positioncontrol.py --program BUILD/tests/program/positioncontrol_e2e \
      --simulator BUILD/sim/arena-sim [--seconds 60] [--spin]

The program must be the end-to-end build (tracking port from
POSITIONCONTROL_TEST_TRACKING_PORT), so the run uses free ports. --spin sets
POSITIONCONTROL_SPIN=1 (no bounded waits). Only frames written inside the measured
window count, so identification and calibration (no per-frame commands) stay out.
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

# The run helpers the process tests use (free ports, arena-sim start, stop).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from arena_run import free_port, program_env, start_simulator, stop, wait_radio_address  # noqa: E402


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, fields 14 and 15


def thread_ticks(pid):
    """utime + stime of the main thread (tid == pid) and of all other threads."""
    main_ticks = other_ticks = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except FileNotFoundError:
            continue
        ticks = int(fields[11]) + int(fields[12])
        if int(tid) == pid:
            main_ticks += ticks
        else:
            other_ticks += ticks
    return main_ticks, other_ticks


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = min(len(sorted_values) - 1, int(round(p / 100.0 * (len(sorted_values) - 1))))
    return sorted_values[k]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--spin", action="store_true")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pc-measure-")
    latency_csv = os.path.join(work, "latency.csv")
    sim_log = os.path.join(work, "arena-sim.log")
    prog_log = os.path.join(work, "positioncontrol.log")
    tport, rport = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM)
    sim = start_simulator(args.simulator, tport, rport, os.path.join(work, "trace.csv"),
                          os.path.join(work, "trace.svg"), sim_log, args.seconds + 60,
                          ["--fps", "30", "--latency-csv", latency_csv])
    program = None
    try:
        address = wait_radio_address(sim, sim_log, 10.0)
        if address is None:
            sys.exit("arena-sim did not start; see " + sim_log)
        env = program_env(tport, rport)
        if args.spin:
            env["POSITIONCONTROL_SPIN"] = "1"
        program = subprocess.Popen([args.program], stdin=subprocess.PIPE, stdout=open(prog_log, "w"),
                                   stderr=subprocess.STDOUT, env=env)
        program.stdin.write((address + "\n").encode())
        program.stdin.flush()
        deadline = time.monotonic() + 60
        while "speed factor" not in open(prog_log, errors="replace").read():
            if time.monotonic() > deadline or program.poll() is not None:
                sys.exit("start-up did not finish; see " + prog_log)
            time.sleep(0.1)
        time.sleep(1.0)  # past the first screen
        t0_ns, c0, th0 = time.monotonic_ns(), cpu_ticks(program.pid), thread_ticks(program.pid)
        time.sleep(args.seconds)
        t1_ns, c1, th1 = time.monotonic_ns(), cpu_ticks(program.pid), thread_ticks(program.pid)
        program.stdin.write(b"q")
        program.stdin.flush()
        program.wait(10)
    finally:
        if program is not None and program.poll() is None:
            program.kill()
        time.sleep(0.3)
        stop(sim, signal.SIGINT, 10)

    hz = os.sysconf("SC_CLK_TCK")
    cpu_s = (c1 - c0) / hz
    wall_s = (t1_ns - t0_ns) / 1e9
    reaction, radio = [], []
    for line in open(latency_csv):
        parts = line.strip().split(",")
        if len(parts) < 4 or not parts[0].isdigit() or parts[2] == "" or parts[3] == "":
            continue
        write_ns, set_ns, arrival_ns = int(parts[1]), int(parts[2]), int(parts[3])
        if t0_ns <= write_ns <= t1_ns:
            reaction.append((set_ns - write_ns) / 1000.0)
            radio.append((arrival_ns - set_ns) / 1000.0)
    reaction.sort()
    radio.sort()
    mode = "spinning (POSITIONCONTROL_SPIN=1)" if args.spin else "bounded wait"
    print("mode: %s" % mode)
    print("CPU: %.2f s over %.1f s = %.2f %% of one core" % (cpu_s, wall_s, 100.0 * cpu_s / wall_s))
    print("  main thread %.2f %%, radio library thread %.2f %%"
          % (100.0 * (th1[0] - th0[0]) / hz / wall_s, 100.0 * (th1[1] - th0[1]) / hz / wall_s))
    print("frames measured: %d" % len(reaction))
    print("reaction frame write -> wheel set [us]: median %.0f, p99 %.0f, max %.0f"
          % (percentile(reaction, 50), percentile(reaction, 99), reaction[-1] if reaction else float("nan")))
    print("radio wheel set -> arrival [us]: median %.0f, p99 %.0f, max %.0f"
          % (percentile(radio, 50), percentile(radio, 99), radio[-1] if radio else float("nan")))
    print("files: " + work)


if __name__ == "__main__":
    main()
