// While the robots drive: whether the tracking server's frames come steadily
// enough to steer by (FrameTiming.h), over the last two seconds. The status screen
// says so when they come slower than 10 a second or in bursts.
#pragma once

#include "FrameTiming.h"
#include "Utility.h"

// The span judged [ms].
const ULONGLONG kFrameWatchSpanMs = 2000;

// Forgets every frame: driving (re)starts at now64 [100-ns ticks].
void resetFrameRateWatch(ULONGLONG now64);
// Frames that came in the receive handled at now64: count of them, the number of
// the last.
void noteFramesArrived(ULONGLONG now64, unsigned int count, int lastNumber);
// True when, over the last kFrameWatchSpanMs (once that long has been watched), some
// frames came, but slower than kMinSteadyFps or more than a quarter of them in
// bursts; *summary then says how.
bool framesUnsteady(ULONGLONG now64, FrameTimingSummary* summary);
