#!/usr/bin/env python3
"""Measures what positioncontrol costs per camera frame against arena-sim: process CPU
(and its main thread apart from the radio library's), and the reaction latency from
arena-sim writing a frame to the radio library stamping the wheel command that frame
caused (and, apart, the radio part: stamp to arrival at the simulator).

  tools/measure-positioncontrol.py --program BUILD/app/positioncontrol \\
      --simulator BUILD/sim/arena-sim [--floor BUILD/bench/floor/floor-controller] \\
      [--runs 1@30,100@30,100@500] [--seconds 60] [--repeat N] [--spin] \
      [--simulator-args "--no-view"] [--robots N] [--program-args "--no-spacing-guard"] \
      [--radio-mode MODE] [--lose-link] [--cycle-gaps] [--view-page] [--pin]

Each run is PARTICLES@FPS: arena-sim at FPS frames a second reporting the robot and
PARTICLES - 1 still particles that are no robot (--extra-particles). With --floor,
every run measures the floor program and positioncontrol, each against a simulator
of its own, and ends with the ratios program/floor; with --repeat the pairs
alternate which goes first (floor first, then positioncontrol first), so a drift
of the machine during the runs weighs on both alike, and a last table gives each
case's spread of ratios and the ratio of the medians over all frames of all its
runs. The floor waits in
poll() on the tracking socket and sets the wheels through the same radio library
once per frame, the least any controller must do, so its stamps mean the same.

--radio-mode sets the simulated radio library's SIMULATED_RADIO_MODE (reports,
waits-out, returns-0, no-marker) for the program. --cycle-gaps has the program write
its telemetry and gives the gaps between its control cycles (consecutive rows'
time_s): a loop held by waits shows there even when the held loop still stamps wheel
commands (the zeros of a halt). --lose-link puts a UDP relay between the library
and arena-sim that, once the robots drive, drops every datagram to and from the last
robot: the reaction figures are then those of the other robots.

--view-page gives positioncontrol --view on a free port and keeps one headless
Chromium page open on it for the whole run, fed at the page's own rate (the
browser's CPU is not counted). The CPU of the threads other than the main thread is
the radio library's, and the telemetry writer's and the view server's when on; the
view server's threads (named pc-view) are also given apart.

--pin puts arena-sim on the first of the CPUs the tool may run on and the floor and
positioncontrol on the others (at least two CPUs: run it under taskset -c): the
woken controller then never waits for the simulator's CPU, and every run has the
same layout.

Both programs get the run's free tracking port with --tracker-port. --spin sets
POSITIONCONTROL_SPIN=1 (no bounded waits). Only frames written inside the measured
window count, so identification and calibration (no per-frame commands) stay out.
Run it in a network namespace of its own and on an otherwise quiet machine.
"""
import argparse
import os
import select
import struct
import threading
import signal
import socket
import subprocess
import sys
import tempfile
import time

# The run helpers the process tests use (free ports, arena-sim start, stop).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "program"))
from arena_run import (free_port, program_env, start_simulator, stop, tracker_port_option,
                       wait_radio_address)  # noqa: E402
import headless_chromium  # noqa: E402


def thread_cpu_ns(pid):
    """CPU time [ns] of the main thread (tid == pid), of all other threads, and of
    the view server's threads among those (named pc-view), from schedstat (exact,
    where the tick counts of stat have 10 ms steps)."""
    main_ns = other_ns = view_ns = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns = int(f.read().split()[0])
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(tid) == pid:
            main_ns += ns
        else:
            other_ns += ns
            if name == "pc-view":
                view_ns += ns
    return main_ns, other_ns, view_ns


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = min(len(sorted_values) - 1, int(round(p / 100.0 * (len(sorted_values) - 1))))
    return sorted_values[k]


def wait_for_text(path, text, proc, timeout_s):
    deadline = time.monotonic() + timeout_s
    while text not in open(path, errors="replace").read():
        if time.monotonic() > deadline or proc.poll() is not None:
            return False
        time.sleep(0.1)
    return True


class OneLinkLoss:
    """UDP relay between the radio library and arena-sim that, once lose() was called,
    drops every datagram whose address field (bytes 8-11, little-endian) is the given
    robot's, both ways; the other robots' datagrams pass."""

    def __init__(self, upstream_port, address):
        self.upstream = ("127.0.0.1", upstream_port)
        self.address = address
        self.down = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.down.bind(("127.0.0.1", 0))
        self.port = self.down.getsockname()[1]
        self.up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.up.bind(("127.0.0.1", 0))
        self.library = None
        self.losing = threading.Event()
        self.closed = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def lose(self):
        self.losing.set()

    def close(self):
        self.closed.set()
        self.thread.join(5)

    def _run(self):
        while not self.closed.is_set():
            ready, _, _ = select.select([self.down, self.up], [], [], 0.05)
            for sock in ready:
                try:
                    data, sender = sock.recvfrom(2048)
                    if sock is self.down:
                        self.library = sender
                    if (self.losing.is_set() and len(data) >= 12
                            and struct.unpack_from("<i", data, 8)[0] == self.address):
                        continue
                    if sock is self.down:
                        self.up.sendto(data, self.upstream)
                    elif self.library is not None:
                        self.down.sendto(data, self.library)
                except OSError:
                    continue


def cycle_gaps_ms(telemetry_csv, window_s):
    """Gaps between the control cycles of the last window_s of the program's telemetry
    (the distinct time_s of its rows), sorted [ms]."""
    times = set()
    for line in open(telemetry_csv):
        head = line.split(",", 1)[0]
        if head.replace(".", "", 1).isdigit():
            times.add(float(head))
    cycles = sorted(times)
    cycles = [t for t in cycles if t >= cycles[-1] - window_s] if cycles else []
    return sorted((b - a) * 1000.0 for a, b in zip(cycles, cycles[1:]))


def pin_process(pid, cpus):
    """Every thread of process pid on the given CPUs (threads it starts later inherit it)."""
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            os.sched_setaffinity(int(tid), cpus)
        except (ProcessLookupError, OSError):
            continue


def cpu_layout(pin):
    """(simulator CPUs, controller CPUs) for --pin, or (None, None)."""
    if not pin:
        return None, None
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 2:
        sys.exit("--pin needs at least two CPUs (taskset -c)")
    return {cpus[0]}, set(cpus[1:])


def measure(kind, binary, simulator, particles, fps, seconds, spin, simulator_args, robots=1,
            program_args=(), radio_mode=None, lose_link=False, cycle_gaps=False, view_page=False,
            layout=(None, None)):
    """One program (kind "program" or "floor") against its own arena-sim; a dict of
    figures, the run's files named in it. layout: the CPUs of the simulator and of the
    controller (cpu_layout), or None for no pinning."""
    work = tempfile.mkdtemp(prefix="pc-measure-%s-%d-%d-" % (kind, particles, fps))
    latency_csv = os.path.join(work, "latency.csv")
    sim_log = os.path.join(work, "arena-sim.log")
    prog_log = os.path.join(work, kind + ".log")
    tport, rport = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM)
    sim = start_simulator(simulator, tport, rport, os.path.join(work, "trace.csv"),
                          os.path.join(work, "trace.svg"), sim_log, seconds + 60,
                          ["--fps", str(fps), "--extra-particles", str(max(0, particles - robots)),
                           "--robots", str(robots), "--latency-csv", latency_csv] + simulator_args)
    sim_cpus, controller_cpus = layout
    if sim_cpus:
        pin_process(sim.pid, sim_cpus)
    pin = (lambda: os.sched_setaffinity(0, controller_cpus)) if controller_cpus else None
    proc = None
    relay = None
    browser = None
    telemetry_csv = os.path.join(work, "telemetry.csv")
    try:
        address = wait_radio_address(sim, sim_log, 10.0)
        if address is None:
            sys.exit("arena-sim did not start; see " + sim_log)
        if lose_link:
            # The simulator's robots have consecutive addresses from the first.
            relay = OneLinkLoss(rport, int(address) + robots - 1)
        env = program_env(relay.port if relay else rport)
        if radio_mode:
            env["SIMULATED_RADIO_MODE"] = radio_mode
        if kind == "floor":
            proc = subprocess.Popen([binary] + tracker_port_option(tport) + ["--address", address],
                                    stdin=subprocess.DEVNULL, stdout=open(prog_log, "w"),
                                    stderr=subprocess.STDOUT, env=env, preexec_fn=pin)
            ready = "floor running"
        else:
            if spin:
                env["POSITIONCONTROL_SPIN"] = "1"
            addresses = [str(int(address) + k) for k in range(robots)]
            telemetry = ["--telemetry", telemetry_csv] if cycle_gaps else []
            if view_page:
                view_port = free_port(socket.SOCK_STREAM)
                telemetry += ["--view", str(view_port)]
            proc = subprocess.Popen([binary] + tracker_port_option(tport) + list(program_args) + telemetry +
                                    (["--robots", str(robots)] if robots > 1 else []),
                                    stdin=subprocess.PIPE, stdout=open(prog_log, "w"),
                                    stderr=subprocess.STDOUT, env=env, preexec_fn=pin)
            proc.stdin.write("".join(a + "\n" for a in addresses).encode())
            proc.stdin.flush()
            ready = "speed factor"
        if not wait_for_text(prog_log, ready, proc, 60 + 10 * robots):
            sys.exit("%s did not start; see %s" % (kind, prog_log))
        if relay:
            relay.lose()
        if kind != "floor" and view_page:
            chromium = headless_chromium.find()
            if chromium is None:
                sys.exit("--view-page needs chromium")
            browser = headless_chromium.Browser(chromium, 1280, 800, os.path.join(work, "chromium.log"))
            browser.open("http://127.0.0.1:%d/" % view_port)
        time.sleep(1.0)  # past the first screen
        t0_ns, th0 = time.monotonic_ns(), thread_cpu_ns(proc.pid)
        time.sleep(seconds)
        t1_ns, th1 = time.monotonic_ns(), thread_cpu_ns(proc.pid)
        if kind == "floor":
            proc.send_signal(signal.SIGTERM)
        else:
            proc.stdin.write(b"q")
            proc.stdin.flush()
        proc.wait(10)
    finally:
        if browser is not None:
            browser.close()
        if proc is not None and proc.poll() is None:
            proc.kill()
        time.sleep(0.3)
        stop(sim, signal.SIGINT, 10)
        if relay:
            relay.close()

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
    gaps = cycle_gaps_ms(telemetry_csv, wall_s) if cycle_gaps else []
    main_pct = 100.0 * (th1[0] - th0[0]) / 1e9 / wall_s
    other_pct = 100.0 * (th1[1] - th0[1]) / 1e9 / wall_s
    view_pct = 100.0 * (th1[2] - th0[2]) / 1e9 / wall_s
    return {
        "kind": kind, "particles": particles, "fps": fps, "wall_s": wall_s,
        "cpu": main_pct + other_pct, "cpu_main": main_pct, "cpu_radio": other_pct, "cpu_view": view_pct,
        "frames": len(reaction), "expected_frames": int(round(wall_s * fps)),
        "median": percentile(reaction, 50), "p99": percentile(reaction, 99),
        "max": reaction[-1] if reaction else float("nan"),
        "radio_median": percentile(radio, 50), "radio_p99": percentile(radio, 99),
        "cycle_gaps": cycle_gaps, "gap_p99": percentile(gaps, 99),
        "gap_max": gaps[-1] if gaps else float("nan"), "gaps_over_200": sum(1 for g in gaps if g > 200.0),
        "files": work, "reactions": reaction,
    }


def describe(r):
    print("%s, %d particle(s) at %d fps, %.1f s: CPU %.2f %% of one core (main thread %.2f %%, "
          "other threads %.2f %%, of which the view server's %.2f %%); %d of %d frames answered; "
          "reaction frame write -> "
          "wheel set [us]: median %.0f, p99 %.0f, max %.0f; radio set -> arrival [us]: median "
          "%.0f, p99 %.0f; files: %s"
          % (r["kind"], r["particles"], r["fps"], r["wall_s"], r["cpu"], r["cpu_main"],
             r["cpu_radio"], r["cpu_view"], r["frames"], r["expected_frames"], r["median"], r["p99"], r["max"],
             r["radio_median"], r["radio_p99"], r["files"]))
    if r["cycle_gaps"]:
        print("  control cycles: gap p99 %.1f ms, longest %.1f ms, %d gaps over 200 ms"
              % (r["gap_p99"], r["gap_max"], r["gaps_over_200"]))
    sys.stdout.flush()


def ratio(a, b):
    return a / b if b > 0 else float("nan")


def parse_runs(text):
    runs = []
    for item in text.split(","):
        particles, _, fps = item.partition("@")
        runs.append((int(particles), int(fps or "30")))
    return runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--floor", help="floor program; every run then gives program/floor ratios")
    parser.add_argument("--runs", default="1@30",
                        help="comma-separated PARTICLES@FPS, e.g. 1@30,100@30,100@500")
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--repeat", type=int, default=1,
                        help="measure each run this many times (floor and program in turn)")
    parser.add_argument("--spin", action="store_true")
    parser.add_argument("--simulator-args", default="",
                        help="further arena-sim options, blank-separated (e.g. --no-view)")
    parser.add_argument("--robots", type=int, default=1,
                        help="robots driven by the program (its addresses typed in turn); the "
                             "run's particles include them")
    parser.add_argument("--program-args", default="",
                        help="further positioncontrol options, blank-separated (e.g. --no-spacing-guard)")
    parser.add_argument("--radio-mode", help="the simulated radio library's SIMULATED_RADIO_MODE")
    parser.add_argument("--lose-link", action="store_true",
                        help="drop the last robot's radio datagrams once the robots drive")
    parser.add_argument("--view-page", action="store_true",
                        help="positioncontrol --view with one headless Chromium page open on it")
    parser.add_argument("--cycle-gaps", action="store_true",
                        help="the gaps between the program's control cycles, from its telemetry")
    parser.add_argument("--pin", action="store_true",
                        help="arena-sim on the first CPU the tool may use, the floor and "
                             "positioncontrol on the others")
    args = parser.parse_args()
    sim_args = args.simulator_args.split()

    print("mode: %s" % ("spinning (POSITIONCONTROL_SPIN=1)" if args.spin else "bounded wait"))
    layout = cpu_layout(args.pin)
    if args.pin:
        print("pinned: arena-sim on CPU %s, the floor and positioncontrol on CPUs %s"
              % (",".join(map(str, sorted(layout[0]))), ",".join(map(str, sorted(layout[1])))))
    rows = []
    runs = [r for r in parse_runs(args.runs) for _ in range(max(1, args.repeat))]
    for index, (particles, fps) in enumerate(runs):
        def run_floor():
            r = measure("floor", args.floor, args.simulator, particles, fps, args.seconds, False,
                        sim_args, layout=layout)
            describe(r)
            return r

        def run_program():
            r = measure("program", args.program, args.simulator, particles, fps, args.seconds,
                        args.spin, sim_args, args.robots, args.program_args.split(),
                        args.radio_mode, args.lose_link, args.cycle_gaps, args.view_page, layout)
            describe(r)
            return r
        # Every second pair of a case goes the other way round.
        if args.floor and index % max(1, args.repeat) % 2 == 1:
            program = run_program()
            floor = run_floor()
        else:
            floor = run_floor() if args.floor else None
            program = run_program()
        rows.append((program, floor))
    if not args.floor:
        return
    print()
    print("| particles | fps | reaction median program / floor [us] | ratio | p99 program / floor [us] "
          "| CPU process program / floor [%] | ratio | CPU main thread program / floor [%] | ratio |")
    print("|---|---|---|---|---|---|---|---|---|")
    for p, f in rows:
        print("| %d | %d | %.0f / %.0f | %.2f | %.0f / %.0f | %.2f / %.2f | %.2f | %.2f / %.2f | %.2f |"
              % (p["particles"], p["fps"], p["median"], f["median"], ratio(p["median"], f["median"]),
                 p["p99"], f["p99"], p["cpu"], f["cpu"], ratio(p["cpu"], f["cpu"]),
                 p["cpu_main"], f["cpu_main"], ratio(p["cpu_main"], f["cpu_main"])))
    if args.repeat > 1:
        cases = []
        for particles, fps in parse_runs(args.runs):
            same = [(p, f) for p, f in rows if p["particles"] == particles and p["fps"] == fps]
            cases.append((particles, fps, same,
                          sorted(ratio(p["median"], f["median"]) for p, f in same),
                          sorted(ratio(p["cpu"], f["cpu"]) for p, f in same),
                          sorted(ratio(p["cpu_main"], f["cpu_main"]) for p, f in same)))
        print()
        print("| particles | fps | median of the reaction ratios | median of the CPU ratios | "
              "median of the main-thread CPU ratios |")
        print("|---|---|---|---|---|")
        for particles, fps, _, reactions, cpus, mains in cases:
            print("| %d | %d | %.2f | %.2f | %.2f |" % (particles, fps, percentile(reactions, 50),
                                                     percentile(cpus, 50), percentile(mains, 50)))
        print()
        print("| particles | fps | reaction ratios lowest - highest | reaction median over all frames "
              "program / floor [us] | its ratio | main-thread CPU ratios lowest - highest |")
        print("|---|---|---|---|---|---|")
        for particles, fps, same, reactions, _, mains in cases:
            pooled_p = percentile(sorted(x for p, _ in same for x in p["reactions"]), 50)
            pooled_f = percentile(sorted(x for _, f in same for x in f["reactions"]), 50)
            print("| %d | %d | %.2f - %.2f | %.0f / %.0f | %.2f | %.2f - %.2f |"
                  % (particles, fps, reactions[0], reactions[-1], pooled_p, pooled_f,
                     ratio(pooled_p, pooled_f), mains[0], mains[-1]))

if __name__ == "__main__":
    main()
