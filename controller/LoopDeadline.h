// How long the main loop may sleep when nothing arrives: until the first of the
// checks it runs between control cycles falls due (the tracking watchdog, the radio
// link check, the status screen), at most a bound. Plain code over the checks' own
// deadlines, so that a loop waits to its next deadline instead of waking on a
// fixed period.
#pragma once

#include "Utility.h"

// Longest idle wait of the main loop [ms]: with nothing due, a wake-up now and then
// costs little and keeps the loop's view of the world fresh.
const int kMaxIdleWaitMs = 250;

// The wait [ms] from now64 to the first check that falls due, 0 .. kMaxIdleWaitMs.
int msUntilNextCheck(ULONGLONG now64);

// How late the radio link check and a held-back redraw may run [ms]: neither is a
// safety stop (the watchdog has no slack), so each waits for the pass of the next
// camera frame (at 25 frames a second or more), which runs it, instead of waking the
// loop just before that frame.
const ULONGLONG kLateCheckSlackMs = 40;

// The same from the checks' own times until due [ms] (~0 for none); the radio
// check's and the screen's with kLateCheckSlackMs added.
int msUntilFirstDue(ULONGLONG watchdogMs, ULONGLONG radioMs, ULONGLONG screenMs);
