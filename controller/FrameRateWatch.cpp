#include "FrameRateWatch.h"

#include <deque>
#include <vector>

namespace {

std::deque<FrameArrival> arrivals;
ULONGLONG watchedSinceMs = 0;

void dropOlderThan(ULONGLONG fromMs) {
  while (!arrivals.empty() && arrivals.front().ms < fromMs) arrivals.pop_front();
}

}  // namespace

void resetFrameRateWatch(ULONGLONG now64) {
  arrivals.clear();
  watchedSinceMs = ticksToMilliseconds(now64);
}

void noteFramesArrived(ULONGLONG now64, unsigned int count, int lastNumber) {
  const ULONGLONG nowMs = ticksToMilliseconds(now64);
  for (unsigned int k = 0; k < count; ++k) {
    arrivals.push_back(FrameArrival{nowMs, lastNumber - static_cast<int>(count - 1 - k)});
  }
  if (nowMs > kFrameWatchSpanMs) dropOlderThan(nowMs - kFrameWatchSpanMs);
}

bool framesUnsteady(ULONGLONG now64, FrameTimingSummary* summary) {
  const ULONGLONG nowMs = ticksToMilliseconds(now64);
  if (nowMs < watchedSinceMs + kFrameWatchSpanMs) return false;
  const ULONGLONG fromMs = nowMs - kFrameWatchSpanMs;
  dropOlderThan(fromMs);
  const std::vector<FrameArrival> span(arrivals.begin(), arrivals.end());
  *summary = summariseFrames(span, fromMs, kFrameWatchSpanMs);
  // No frame at all is the tracking watchdog's to say (the robots are stopped).
  if (summary->frames == 0) return false;
  return summary->fps < kMinSteadyFps || 4 * summary->bursts > summary->frames;
}
