#include <chrono>

#include "../SystemClock.h"

namespace clock_source {

std::int64_t systemUtcMillis() {
  // system_clock counts UTC (Unix time) on every POSIX system we build for.
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t systemMonotonicMillis() {
  // steady_clock is CLOCK_MONOTONIC: setting the system time does not move it.
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace clock_source
