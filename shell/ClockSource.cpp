#include "ClockSource.h"

#include <utility>

#include "SystemClock.h"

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
  return systemUtcMillis();
}

}  // namespace clock_source
