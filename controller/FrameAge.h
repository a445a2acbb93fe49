// How old the data the robots are steered by is. A frame is stamped with the pass
// time at which its end arrived; its age when a command goes out is measured on the
// radio call watcher's clock (RadioCallWatch.h), since a pass reads the clock only
// once, at its start. No robot is told to move by a frame older than
// kMaxSteeringAgeMs: a pass whose radio calls take that long stops the robots, and
// the screen says so.
#pragma once

#include "Utility.h"

const ULONGLONG kMaxSteeringAgeMs = 300;
// The screen keeps saying that control fell behind this long after it last did [ms].
const ULONGLONG kFallingBehindShownMs = 1000;

// Forgets every frame and every stop for age.
void resetFrameAge();
// The newest frame ended in the pass that began at at64 [100-ns ticks].
void noteNewestFrame(ULONGLONG at64);
// The newest frame's age now [ms]: on the watcher's clock, at least the pass time
// passNow64 gives.
ULONGLONG newestFrameAgeMs(ULONGLONG passNow64);
// The time now, as the watcher's clock says, at least the pass time passNow64: when
// a command that goes out now goes out.
ULONGLONG commandTime64(ULONGLONG passNow64);
// True when the newest frame is too old to move a robot by.
bool newestFrameTooOld(ULONGLONG passNow64);

// A pass that began at passStart64 ended its control calls, having stopped robots
// for age or not: a pass that did records how long its calls took.
void noteControlCalls(ULONGLONG passStart64, bool stoppedForAge);
// True when control stopped robots for age within the last kFallingBehindShownMs at
// now64; *callsMs then holds how long the radio calls of that pass took.
bool controlFallingBehind(ULONGLONG now64, ULONGLONG* callsMs);
