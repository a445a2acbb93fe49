// When arena-sim's camera frames are due in real time, as plain arithmetic over
// monotonic nanoseconds, so that the rules can be tested with literal times and the
// platform's loop only reads the clock and waits.
//
// Frames are due on a fixed grid, start + k * period, so the rate does not drift with
// the loop's wake-up delays. A frame handled a little late is followed by the ones
// due since, back to back, so a short hiccup loses none. After a stall (a suspended
// process, a loaded machine) the missed frames are skipped instead: a burst of stale
// frames would only mislead the controller, and the newest due frame comes next.
#pragma once

#include <cstdint>

namespace sim {

class FrameSchedule {
 public:
  // The frame just handled may be up to this many whole periods late, and the frames
  // due since still follow back to back; from one period more on they are skipped.
  static constexpr std::int64_t kMaxPeriodsLateCaughtUp = 6;

  // Frames at `fps` per second (at least 1) from `startNs` on; the run ends
  // `durationS` seconds after the start, or never when durationS <= 0.
  FrameSchedule(std::int64_t startNs, int fps, double durationS);

  std::int64_t periodNs() const { return periodNs_; }
  // True once the run's duration has passed.
  bool ended(std::int64_t nowNs) const;
  // True when the next frame is due.
  bool frameDue(std::int64_t nowNs) const { return nowNs >= dueNs(); }
  // When the next frame is due.
  std::int64_t dueNs() const { return startNs_ + frameIndex_ * periodNs_; }
  // The next frame's place in simulated time, ns after the start. The model is
  // advanced to here rather than to the moment it was handled, so the frames are
  // evenly spaced in simulated time whatever the loop's wake-up delay.
  std::int64_t frameTimeNs() const { return frameIndex_ * periodNs_; }
  // Moves past the due frame, handled at `nowNs` (read before handling it), to the
  // next one, or after a stall to the newest frame due at `nowNs`.
  void frameHandled(std::int64_t nowNs);
  // How long the loop may wait [ms] for input before the next frame or the end of the
  // run, whichever comes first: rounded up, so it does not wake early and spin until
  // the moment, and never negative (poll() would take that as "forever").
  int pollTimeoutMs(std::int64_t nowNs) const;

 private:
  std::int64_t startNs_;
  std::int64_t periodNs_;
  bool hasEnd_;
  std::int64_t endNs_;
  std::int64_t frameIndex_ = 0;  // the next frame is due at startNs_ + frameIndex_ * periodNs_
};

}  // namespace sim
