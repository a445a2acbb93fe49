// The operating system's clocks behind clock_source, one body per platform
// (posix/SystemClockPosix.cpp, win/SystemClockWin.cpp).
#pragma once

#include <cstdint>

namespace clock_source {

// The system's current UTC time as whole milliseconds since 1970-01-01T00:00:00Z.
std::int64_t systemUtcMillis();
// Whole milliseconds of a clock that only moves forward at the rate of real time,
// whatever is done to the system's time, from an arbitrary fixed start.
std::int64_t systemMonotonicMillis();

}  // namespace clock_source
