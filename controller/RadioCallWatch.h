// A radio library call that does not return. The library is called from the main
// thread only; a watcher thread looks at the call in progress (RadioCallMark.h)
// every kWatchPeriodMs and, once one has run longer than kHungCallMs, shows
//   "Radio: the radio library has not returned from setLeftSpeed for robot 1
//    (address 3457) for 2.5 s"
// and updates it. Meanwhile it answers q (exit status 3) and the shutdown signals
// (128 + N): the main thread is stuck in the library, so no stop can be sent; the
// closing lines name every robot as possibly still moving, and the process ends
// without waiting for the call.
//
// The watcher's readings of the interval clock are also the main thread's measure
// of time within a pass (watchedNowMs): a pass reads the clock once, at its start.
#pragma once

#include <cstdint>
#include <string>

namespace radio_call_watch {

// A call running longer than this is shown [ms].
const std::int64_t kHungCallMs = 500;
// How often the watcher looks [ms].
const int kWatchPeriodMs = 20;

struct Hang {
  bool hung = false;
  int operation = -1;     // index in kRadioOperationNames
  int address = 0;
  std::int64_t forMs = 0;  // how long it has run, as far as the watcher saw
};

// One look at time nowMs [interval clock, ms]: the call in progress and how long
// it has run since the watcher first saw it. The watcher thread calls it; tests call
// it themselves in fake time.
Hang observe(std::int64_t nowMs);
// The latest nowMs observed, 0 before the first look.
std::int64_t watchedNowMs();
// Forgets what was seen (tests).
void reset();

// The robots as the screen numbers them: index i has robotAddress[i]. Published by
// the main thread when the table changes (start, identification).
void publishRobotAddresses(const int* addresses, unsigned int count);

// The line for a hang, without a line end.
std::string hangLine(const Hang& hang);
// The closing lines when the program ends during a hang: each robot's stop could
// not be sent.
std::string closingLines(const Hang& hang);

// The watcher thread: started once the radio link is open, stopped before it is
// closed. While started, q and the shutdown signals end the process during a hang.
void start();
void stop();
// True once (and cleared by the call) when the watcher wrote to the console since
// the last call: the status screen must be drawn anew.
bool takeConsoleWritten();

// Exit status for q during a hang.
const int kHungQuitStatus = 3;

}  // namespace radio_call_watch
