#!/usr/bin/env python3
"""The radio library chosen at run time and how far its word is trusted, with the
real program and arena-sim. Each case has its own simulator on free ports:

- --radio-library with the shared simulated library: the start-up lines name it and
  say the link is supervised; the robot drives; q stops it, confirmed, exit 0;
- the same library in its mode whose waitForUpdate returns 0 whatever happened: not
  supervised (once on the screen), the robot drives, the closing line says the stop
  was sent, not confirmed, and the status is 0, not 3;
- in its mode without the marker and --radio-supervision on: supervised by the
  wait's result;
- a library that lacks two operations: both named, exit 1, no prompt, nothing sent;
- a radio library that cannot start its link (a bad port setting): one error, exit
  1, before any identification;
- an address no robot answers on a supervised link: the identification hint says
  so, and after q the closing line says no command reached it (status 3).
"""
import argparse
import os
import subprocess
import sys
import tempfile

from arena_run import ArenaRun, finish, robot_driven, show_outputs, wait_for

START_TIMEOUT_S = 30.0  # identification and calibration take about 5 s


class Run(ArenaRun):
    """A case's arena run: the program with --address and its options."""

    def __init__(self, args, work, name):
        ArenaRun.__init__(self, args.simulator, os.path.join(work, name), duration_s=60)
        self.args = args

    def start_program(self, options, env_extra=None, address="3456"):
        ArenaRun.start_program(self, self.args.program, ["--address", address] + options, env=env_extra)

    def driving(self):
        return robot_driven(self.program_log, self.trace)


def expect(failures, condition, text):
    if not condition:
        failures.append(text)


def drive_and_quit(run, options, env_extra, expected_lines, expected_status):
    run.start_program(options, env_extra)
    failures = []
    if not wait_for(lambda: run.driving() or run.program.poll() is not None, START_TIMEOUT_S):
        return ["the robot was not driven within %.0f s" % START_TIMEOUT_S]
    status = run.quit()
    expect(failures, status == expected_status, "exit status %s, expected %d" % (status, expected_status))
    said = run.said()
    for line in expected_lines:
        expect(failures, line in said, "no line %r" % line)
    last = run.last_commands()
    expect(failures, last == (0, 0, 0, 0, 0), "last commands %s, expected wheels 0 and LEDs 0" % (last,))
    return failures


def loaded_shared_library(run):
    lib = run.args.shared_radio
    return drive_and_quit(run, ["--radio-library", lib], None,
                          ["Radio: the radio library %s (loaded at run time), supervised" % lib,
                           "Robot 3456 stopped."], 0)


def unsupervised_mode(run):
    lib = run.args.shared_radio
    failures = drive_and_quit(
        run, ["--radio-library", lib], {"SIMULATED_RADIO_MODE": "returns-0"},
        ["(loaded at run time), not supervised",
         "Radio link not supervised: commands are sent, none is confirmed",
         "Robot 3456: stop commands sent (not confirmed: the radio link is not supervised)"], 0)
    expect(failures, "Robot 3456 stopped." not in run.said(), "an unsupervised stop was called confirmed")
    return failures


def supervision_on_without_marker(run):
    return drive_and_quit(run, ["--radio-supervision", "on"], {"SIMULATED_RADIO_MODE": "no-marker"},
                          ["the simulated radio library (built in), supervised by its waitForUpdate "
                           "result", "Robot 3456 stopped."], 0)


def incomplete_library(run):
    lib = run.args.incomplete_radio
    run.start_program(["--radio-library", lib])
    failures = []
    try:
        status = run.program.wait(10)
    except subprocess.TimeoutExpired:
        return ["positioncontrol did not end within 10 s"]
    expect(failures, status == 1, "exit status %s, expected 1" % status)
    expect(failures, "lacks the radio operations: setBlue, waitForUpdate" in run.said(),
           "the missing operations are not both named")
    expect(failures, "Identification" not in run.said() and "robot addr" not in run.said(),
           "start-up went on")
    return failures


def library_cannot_start(run):
    run.start_program([], {"ARENA_SIM_RADIO_PORT": "not-a-port"})
    failures = []
    try:
        status = run.program.wait(10)
    except subprocess.TimeoutExpired:
        return ["positioncontrol did not end within 10 s"]
    said = run.said()
    expect(failures, status == 1, "exit status %s, expected 1" % status)
    expect(failures, "could not start the link to the robots" in said, "no line saying the radio did not start")
    expect(failures, "robot addr" not in said and "Identification" not in said,
           "identification ran after the radio failed to start")
    return failures


def address_never_confirmed(run):
    run.start_program([], None, address="4000")
    failures = []
    hint = "radio address 4000 never confirmed a command"
    if not wait_for(lambda: hint in run.said() or run.program.poll() is not None, START_TIMEOUT_S):
        return ["no hint %r within %.0f s" % (hint, START_TIMEOUT_S)]
    status = run.quit()
    expect(failures, status == 3, "exit status %s, expected 3 (a known unconfirmed stop)" % status)
    expect(failures, "Robot 4000: no command reached it" in run.said(), "no closing line saying no command reached it")
    expect(failures, "may still be moving" not in run.said(), "said the robot may still be moving")
    return failures


CASES = [
    ("loaded", loaded_shared_library),
    ("unsupervised", unsupervised_mode),
    ("supervision on", supervision_on_without_marker),
    ("incomplete", incomplete_library),
    ("cannot start", library_cannot_start),
    ("never confirmed", address_never_confirmed),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--shared-radio", required=True, help="the shared simulated radio library")
    parser.add_argument("--incomplete-radio", required=True, help="a library lacking operations")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pc-radio-library-")
    failed = False
    for name, case in CASES:
        with Run(args, work, name.replace(" ", "-")) as run:
            if run.address != "3456":
                failures = ["arena-sim did not start"]
            else:
                failures = case(run)
        for failure in failures:
            print("FAIL %s: %s" % (name, failure))
        if failures:
            failed = True
            show_outputs(name, (("arena-sim", run.sim_log), ("positioncontrol", run.program_log)), 3000)
        else:
            print("passed: %s" % name)
    return finish(work, failed)


if __name__ == "__main__":
    sys.exit(main())
