// When the program runs identification, calibration and the waits before them, their
// timed phases are steps of its main loop: after every poll of the tracking stream
// a phase also reads the keys (q ends the run at once, with every robot stopped),
// runs the radio check, stops the robots' wheels when the tracking stream stalls,
// and feeds the controller's view; what is under way is shown as it begins
// ("Identifying robot 1 (address 3457): spinning", robots numbered from 0).
//
// Off unless the program switches it on: identifyRobotParticles() and
// computePixelToCmFactor() called on their own run their phases to completion with
// the same calls in the same order.
#pragma once

#include <functional>

#include "Utility.h"

namespace phase_steps {

void enable(bool on);
bool enabled();

// What is under way, shown once as a line of its own when steps are on.
void show(const char* text);

// Commands from outside the keyboard (the message broker's), applied at every step:
// true when they ask the run to end. A stop they latch (RemoteStop.h) holds the phase
// where it is, the robots stopped, until it is released; the phase then judges what
// it saw (an identification cut short fails, and is tried again). Empty: none.
void setCommandHook(std::function<bool(ULONGLONG now64)> hook);

// One step at now64, after a poll of the tracking stream. False when the run is to
// end: q was pressed or the commands ended the run (the run counts as abandoned,
// robots stopped by the caller).
bool step(ULONGLONG now64);

}  // namespace phase_steps
