// The one place the program reads the clocks. Tests install fake sources here to run
// timed phases in fake time; production code never calls the OS clocks itself.
//
// Two clocks: the calendar (UTC) clock, only ever shown or logged, and the interval
// clock, which never jumps when the system's time is set, and from which every
// timeout, watchdog and rate limit is measured.
#pragma once

#include <cstdint>
#include <functional>

namespace clock_source {

// A reading in whole milliseconds: since 1970-01-01T00:00:00Z for the calendar
// clock, since an arbitrary fixed start for the interval clock.
using MillisFn = std::function<std::int64_t()>;
using UtcMillisFn = MillisFn;

// Installs a replacement source; an empty function restores the system clock.
void setUtcMillisSource(MillisFn source);
void setMonotonicMillisSource(MillisFn source);

// Reads the installed source (the system clocks by default).
std::int64_t nowUtcMillis();
std::int64_t nowMonotonicMillis();

}  // namespace clock_source
