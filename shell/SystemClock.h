// The operating system's UTC clock behind clock_source, one body per platform
// (posix/SystemClockPosix.cpp, win/SystemClockWin.cpp).
#pragma once

#include <cstdint>

namespace clock_source {

// The system's current UTC time as whole milliseconds since 1970-01-01T00:00:00Z.
std::int64_t systemUtcMillis();

}  // namespace clock_source
