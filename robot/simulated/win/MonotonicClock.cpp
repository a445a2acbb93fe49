#include "MonotonicClock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <timeapi.h>

namespace sim_radio {

namespace {

constexpr std::int64_t kNsPerS = 1000000000LL;
constexpr std::int64_t kNsPerMs = 1000000LL;

std::int64_t counterFrequency() {
  // The frequency is fixed at boot, so it is read once.
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  return frequency;
}

}  // namespace

// The performance counter is Windows' monotonic clock, and one for the whole
// system, so stamps taken in the library and in arena-sim compare as they do on
// POSIX.
std::int64_t monotonicNowNs() {
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  const std::int64_t counts = static_cast<std::int64_t>(c.QuadPart);
  const std::int64_t frequency = counterFrequency();
  // Whole seconds and the remainder apart: counts * 1e9 would overflow 64 bits
  // after a few weeks of uptime at a 10 MHz counter.
  return (counts / frequency) * kNsPerS + (counts % frequency) * kNsPerS / frequency;
}

void sleepUntilMonotonicNs(std::int64_t deadlineNs) {
  // Windows wakes sleeping threads on its timer tick, 15.6 ms by default: longer
  // than the library's whole 8 ms cycle, which would then run at 64 instead of 125
  // a second. A 1 ms tick for the process keeps the cycle; the system drops the
  // request when the process ends, so it is made once and never taken back.
  static const bool fineTick = timeBeginPeriod(1) == TIMERR_NOERROR;
  static_cast<void>(fineTick);
  for (;;) {
    const std::int64_t leftNs = deadlineNs - monotonicNowNs();
    if (leftNs <= 0) return;
    // Rounded up, so the call never returns before the deadline (as on POSIX); the
    // deadlines are absolute, so a late wake-up does not shift the next cycle.
    const std::int64_t ms = (leftNs + kNsPerMs - 1) / kNsPerMs;
    Sleep(static_cast<DWORD>(ms > 0x7fffffffLL ? 0x7fffffffLL : ms));
  }
}

}  // namespace sim_radio
