// A clock that moves only when a test moves it. Installing it routes updateTime()
// through it; the destructor restores the system clock.
#pragma once

#include <cstdint>

#include "ClockSource.h"

class FakeClock {
 public:
  // Starts at 2026-01-01T00:00:00Z unless told otherwise.
  explicit FakeClock(std::int64_t startUtcMs = 1767225600000LL) : nowMs_(startUtcMs) {
    clock_source::setUtcMillisSource([this] { return nowMs_; });
  }
  ~FakeClock() { clock_source::setUtcMillisSource({}); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void advanceMs(std::int64_t ms) { nowMs_ += ms; }
  void setMs(std::int64_t ms) { nowMs_ = ms; }
  std::int64_t nowMs() const { return nowMs_; }

 private:
  std::int64_t nowMs_;
};
