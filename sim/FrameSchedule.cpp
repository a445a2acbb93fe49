/*
 * Derives due times from one counter, frameIndex_: the caller waits for pollTimeoutMs(), handles
 * the frame once it is due and calls frameHandled() to move the counter on.
 */
#include "FrameSchedule.h"

#include <algorithm>
#include <climits>

namespace sim {

FrameSchedule::FrameSchedule(std::int64_t startNs, int fps, double durationS)
    : startNs_(startNs),
      periodNs_(1000000000LL / std::max(fps, 1)),
      hasEnd_(durationS > 0.0),
      endNs_(hasEnd_ ? startNs + static_cast<std::int64_t>(durationS * 1e9) : 0) {}

bool FrameSchedule::ended(std::int64_t nowNs) const { return hasEnd_ && nowNs >= endNs_; }

void FrameSchedule::frameHandled(std::int64_t nowNs) {
  const std::int64_t handled = frameIndex_;
  // With a 40 ms period, frame 10 handled 640 ms after the start is 6 periods late and 11 follows;
  // at 680 ms it is 7 late and 17 follows.
  const std::int64_t newestDue = (nowNs - startNs_) / periodNs_;
  // newestDue - handled is how many whole periods late the handled frame was.
  frameIndex_ = newestDue - handled > kMaxPeriodsLateCaughtUp ? newestDue : handled + 1;
}

int FrameSchedule::pollTimeoutMs(std::int64_t nowNs) const {
  std::int64_t waitNs = dueNs() - nowNs;
  if (hasEnd_ && endNs_ - nowNs < waitNs) waitNs = endNs_ - nowNs;
  if (waitNs <= 0) return 0;
  const std::int64_t ms = (waitNs + 999999) / 1000000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace sim
