// The one place the program reads the wall clock. Tests install a fake source here
// to run timed phases in fake time; production code never calls the OS clock itself.
#pragma once

#include <cstdint>
#include <functional>

namespace clock_source {

// Current UTC time as whole milliseconds since 1970-01-01T00:00:00Z.
using UtcMillisFn = std::function<std::int64_t()>;

// Installs a replacement source; an empty function restores the system clock.
void setUtcMillisSource(UtcMillisFn source);

// Reads the installed source (the system UTC clock by default).
std::int64_t nowUtcMillis();

}  // namespace clock_source
