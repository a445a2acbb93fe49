#include "ClockSource.h"

#include <chrono>
#include <utility>

namespace clock_source {
namespace {
UtcMillisFn& installedSource() {
  static UtcMillisFn source;
  return source;
}
}  // namespace

void setUtcMillisSource(UtcMillisFn source) { installedSource() = std::move(source); }

std::int64_t nowUtcMillis() {
  const UtcMillisFn& source = installedSource();
  if (source) return source();
  // system_clock counts UTC (Unix time) on every platform we build for.
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace clock_source
