#include "FrameTiming.h"

#include <algorithm>

FrameTimingSummary summariseFrames(const std::vector<FrameArrival>& arrivals, ULONGLONG startMs, ULONGLONG spanMs) {
  FrameTimingSummary s;
  s.frames = static_cast<unsigned int>(arrivals.size());
  s.fps = spanMs > 0 ? 1000.0 * s.frames / static_cast<double>(spanMs) : 0.0;
  std::vector<ULONGLONG> intervals;
  ULONGLONG last = startMs;
  for (std::size_t k = 0; k < arrivals.size(); ++k) {
    const ULONGLONG gap = arrivals[k].ms >= last ? arrivals[k].ms - last : 0;
    s.longestGapMs = std::max(s.longestGapMs, gap);
    if (k > 0) {
      intervals.push_back(gap);
      const int step = arrivals[k].number - arrivals[k - 1].number;
      if (step > 1) s.skipped += static_cast<unsigned int>(step - 1);
    }
    last = arrivals[k].ms;
  }
  const ULONGLONG end = startMs + spanMs;
  if (end > last) s.longestGapMs = std::max(s.longestGapMs, end - last);
  if (intervals.empty()) return s;
  // The usual interval is the span's mean: a stream that sends its frames in pairs
  // has a median interval of 0, and every frame of it counts as in a burst.
  const double period = static_cast<double>(spanMs) / s.frames;
  for (ULONGLONG gap : intervals) {
    if (static_cast<double>(gap) > 2.0 * period) ++s.late;
    if (4.0 * static_cast<double>(gap) < period) ++s.bursts;
  }
  return s;
}
