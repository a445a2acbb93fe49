// Clocks that move only when a test moves them. Installing one routes updateTime()
// through it; the destructor restores the system clocks.
//
// Both clocks advance together; jumpCalendarMs() moves the calendar (UTC) clock
// alone, as setting the system's time would.
#pragma once

#include <cstdint>

#include "ClockSource.h"

class FakeClock {
 public:
  // The interval clock's reading at construction [ms]: any fixed value will do, as
  // only differences of it are used.
  static constexpr std::int64_t kIntervalStartMs = 1000000;

  // Starts at 2026-01-01T00:00:00Z unless told otherwise.
  explicit FakeClock(std::int64_t startUtcMs = 1767225600000LL) : utcMs_(startUtcMs), intervalMs_(kIntervalStartMs) {
    clock_source::setUtcMillisSource([this] { return utcMs_; });
    clock_source::setMonotonicMillisSource([this] { return intervalMs_; });
  }
  ~FakeClock() {
    clock_source::setUtcMillisSource({});
    clock_source::setMonotonicMillisSource({});
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void advanceMs(std::int64_t ms) {
    utcMs_ += ms;
    intervalMs_ += ms;
  }
  void jumpCalendarMs(std::int64_t ms) { utcMs_ += ms; }
  // The UTC reading [ms since 1970].
  std::int64_t nowMs() const { return utcMs_; }
  // The tick count updateTime() gives now [100-ns ticks].
  unsigned long long intervalTicks() const { return static_cast<unsigned long long>(intervalMs_) * 10000ULL; }

 private:
  std::int64_t utcMs_;
  std::int64_t intervalMs_;
};
