// The UTC clock read through the calendar time and its file time; GetSystemTime
// advances with the system timer (often every 15.6 ms). The interval clock is the
// performance counter, which setting the system time does not move.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "../SystemClock.h"
#include "../Utility.h"

namespace clock_source {
namespace {
// Milliseconds from 1601-01-01 to 1970-01-01.
const std::int64_t kEpoch1601To1970Ms = 11644473600000;
}  // namespace

std::int64_t systemUtcMillis() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME file;
  if (SystemTimeToFileTime(&now, &file) == 0) return 0;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(file.dwHighDateTime) << 32) | static_cast<std::uint64_t>(file.dwLowDateTime);
  return static_cast<std::int64_t>(ticksToMilliseconds(ticks)) - kEpoch1601To1970Ms;
}

std::int64_t systemMonotonicMillis() {
  // The counter's frequency is fixed at boot; split the division so a counter of many
  // days' worth of ticks cannot overflow when multiplied by 1000.
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const std::int64_t count = static_cast<std::int64_t>(counter.QuadPart);
  return (count / frequency) * 1000 + (count % frequency) * 1000 / frequency;
}

}  // namespace clock_source
