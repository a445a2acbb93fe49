#!/usr/bin/env python3
"""Three robots driven by one positioncontrol against arena-sim, both real processes.

arena-sim simulates three robots on free ports; positioncontrol runs with --robots 3,
its tracking port given by --tracker-port and its CSV log on. The three addresses are
typed at the program's three prompts, out of the simulator's order, so identification
has to file them under other particle ids than the typed order. Robot index i (the
particle id identification gave the robot) starts toward corner i % 4; once the
simulator's trace shows every robot's centre within 55 px of four corners in turn
from its own start corner, q is typed. Checked then: exit status 0; every robot's last
commands wheels 0 and LEDs 0 (trace and verdict); the program filed each address
under the particle id the simulator's tracker gave that robot; and the CSV log holds
one row per robot and control cycle. Every wait is bounded.
"""
import argparse
import csv
import os
import re
import sys
import tempfile

from arena_run import (ArenaRun, corner_visits, corners_in_turn, poses, quit_with_q, read_text,
                       verdict_commands, wait_for)

ROBOTS = 3
# Start-up takes about 9 s (identification 6.5 s, calibration 2.5 s); a lap of
# the rectangle about 12 s.
CORNERS_TIMEOUT_S = 50.0


def particle_of_address(program_log):
    """address -> particle id from the last identification's lines, or {} before."""
    lines = re.findall(r"robot addr=(\d+), particle id=(\d+)", program_log)
    if len(lines) < 2 * ROBOTS:
        return {}
    return {address: int(particle) for address, particle in lines[-ROBOTS:]}


def progress(trace_path, particles):
    """address -> corners in turn from its start corner, for every robot."""
    return {a: corners_in_turn(corner_visits(poses(trace_path, a)), p % 4) for a, p in particles.items()}


def check_log_rows(csv_path):
    """Failures of the CSV log: its rows must come as ids 0, 1, 2, 0, 1, 2, ..."""
    with open(csv_path, newline="") as f:
        ids = [row["id"] for row in csv.DictReader(f)]
    expected = [str(i % ROBOTS) for i in range(len(ids))]
    if len(ids) < 10 * ROBOTS or len(ids) % ROBOTS != 0 or ids != expected:
        return ["the CSV log's %d rows are not one per robot and cycle (ids %s ...)"
                % (len(ids), ",".join(ids[:12]))]
    return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    args = parser.parse_args()

    failures = []
    with ArenaRun(args.simulator, tempfile.mkdtemp(prefix="pc-robots-"), robots=ROBOTS) as run:
        drive(args, run, failures)
    return run.report("multi_robot", failures, passed="three-robot run passed")


def drive(args, run, failures):
    trace, program_log = run.trace, run.program_log
    csv_log = os.path.join(run.dir, "log.csv")
    addresses = run.addresses
    if len(addresses) != ROBOTS:
        failures.append("arena-sim did not print %d radio addresses" % ROBOTS)
        return
    typed = addresses[1:] + addresses[:1]
    program = run.start_program(args.program, ["--robots", str(ROBOTS), "--log", csv_log],
                                "".join(a + "\n" for a in typed))

    particles = wait_for(lambda: particle_of_address(read_text(program_log)) or program.poll() is not None,
                         30.0)
    particles = particle_of_address(read_text(program_log))
    if sorted(particles) != sorted(addresses):
        failures.append("positioncontrol did not identify the %d robots" % ROBOTS)
    else:
        wait_for(lambda: min(progress(trace, particles).values()) >= 4 or program.poll() is not None,
                 CORNERS_TIMEOUT_S, 0.5)
        for address, reached in sorted(progress(trace, particles).items()):
            start = particles[address] % 4
            print("robot %s, particle %d: %d corners in turn from corner %d"
                  % (address, particles[address], reached, start))
            if reached < 4:
                failures.append("robot %s reached only %d of 4 corners in turn from corner %d "
                                "within %.0f s" % (address, reached, start, CORNERS_TIMEOUT_S))

    prompts = re.findall(r"Insert the robot(\d+) address: ", read_text(program_log))
    if prompts != [str(i) for i in range(ROBOTS)]:
        failures.append("prompts for robots %s, expected 0 .. %d once each" % (prompts, ROBOTS - 1))

    quit_with_q(program, failures)

    verdict = run.verdict()
    last = verdict_commands(verdict)
    for address in addresses:
        if last.get(address) != (0, 0, 0, 0, 0):
            failures.append("robot %s: last commands %s, expected wheels 0 and LEDs 0"
                            % (address, last.get(address)))
        seen = re.search(r"^robot %s: tracked as particle (\d+)" % address, verdict, re.M)
        if particles and (seen is None or int(seen.group(1)) != particles.get(address)):
            failures.append("robot %s: positioncontrol says particle %s, the verdict %s"
                            % (address, particles.get(address), seen and seen.group(1)))
    if os.path.exists(csv_log):
        failures += check_log_rows(csv_log)
    else:
        failures.append("no CSV log written")


if __name__ == "__main__":
    sys.exit(main())
