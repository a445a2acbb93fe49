// Reading the tracking stream outside the control cycle (the timed phases of
// identification and calibration), and the bounded wait that lets an idle program
// sleep until the tracking socket or the keyboard has something, instead of spinning.
#pragma once

#include <functional>

#include "Utility.h"

// Longest single wait in a timed phase [ms]: the phase's end is measured in whole
// milliseconds, so it overruns by at most this.
const int kMaxPhaseWaitMs = 5;

// One poll: recv_size = ReceiveTCP(server_reply); bytes go to the tracking client;
// a receive of 0 (the server closed the connection) is noted in run_state.
// Returns recv_size.
int pollTrackingOnce();

// Waits at most maxMs [ms] for the tracking connection, or when watchKeyboard the
// operator's keys, to become readable: the readable bits of input_wait
// (kTrackingReadable, kKeyboardReadable), 0 when the time ran out. A shutdown signal
// ends the wait early; other signals do not. Returns 0 at once when bounded waits are
// off (run_state::boundedWaits) or maxMs is not positive.
unsigned waitForTrackingInput(int maxMs, bool watchKeyboard);

// True when a start-up phase must give up: a shutdown signal arrived, the tracking
// server closed the connection, or the run was abandoned (q in a phase step,
// PhaseSteps.h).
bool startupInterrupted();

// A timed phase of phaseMs [ms]: polls until diffTimeMilliseconds(start, now) is
// greater than phaseMs, so it ends at the first poll at least phaseMs + 1 ms after
// its start. onData (may be empty) runs after every poll that brought bytes.
// Returns false when the phase was cut short by startupInterrupted() or a phase
// step (PhaseSteps.h).
bool runTimedPhase(ULONGLONG phaseMs, const std::function<void()>& onData);
