// The main loop's control cycle (--cycle frame): the tracking socket drained in
// every pass, and the control part run once for the newest frame that arrived.
// positionControlExec (PositionController.h) is the cycle of --cycle receive.
#pragma once

#include <functional>

#include "Utility.h"

// A robot's part of this (RobotRecord.h): what the frame cycle last sent it and
// when it last read its sensors, so that a call carrying nothing new is not made
// every frame. -1: not sent yet.
struct SentState {
  int red = -1, green = -1, blue = -1;
  int avoidance = -1;
  bool wheelsStopped = false;  // its last wheel command was 0, 0
  bool readAny = false;
  ULONGLONG proximity64 = 0;
  ULONGLONG battery64 = 0;
};

// The one clock reading of a main loop pass, handed to everything in it.
struct PassTime {
  SYSTEMTIME utc{};
  FILETIME file{};
  ULONGLONG ticks = 0;
};
// Reads the clock: the pass's time.
PassTime readPassTime();

// What one drain of the tracking socket brought.
struct TrackingDrain {
  bool bytes = false;     // any bytes came
  bool newFrame = false;  // at least one frame ended (any message, in a stream without STEP_STOP)
  bool closed = false;    // the server closed the connection (noted in run_state)
};
// Reads every byte waiting on the tracking socket (in receives of up to 64 KiB,
// until one does not fill its buffer, at most 1 MiB) into the tracking client.
// Reports and frames count as arrived at the pass time; the newest frame is stamped
// with it (FrameAge.h). In a stream that sends STEP_STOP, steer (may be empty) is
// called as soon as the newest frame has reported every controlled robot, before
// the rest of it is parsed; that frame then counts as controlled (newFrame stays
// false for it).
TrackingDrain drainTrackingSocket(const PassTime& pass, const std::function<void()>& steer);
// The frame now read counts as controlled: its end starts no control cycle.
void noteFrameControlled();
// No frame counts as controlled (the tracking client may have been reset).
void forgetControlledFrame();

// The report rate counts again from the next bytes a drain brings (after start and
// after an identification, whose reports are not the control's).
void restartReportRate();

// The control part once for the newest frame, at the pass time: the step, every
// robot's pose and wheel speeds, the wheel commands of every robot, then the LEDs
// and the read-backs, which go out only when they carry something new (an LED level
// or avoidance state not yet sent; proximity kProximityPeriodMs and battery
// kBatteryPeriodMs after the last reading). A robot is never told to move by a
// frame older than kMaxSteeringAgeMs (FrameAge.h) when its command goes out: it
// gets wheels 0. With a library that reports delivery a step's stops do not wait
// for their confirmations.
void controlFrameExec(const PassTime& pass);

const ULONGLONG kProximityPeriodMs = 100;
const ULONGLONG kBatteryPeriodMs = 1000;

// Every LED level, avoidance state and reading counts as not sent: the next
// frame sends them all (after start and identification, which send their own).
void forgetSentRadioState();
