/*
 * Each clock reading comes from an installed function if there is one, otherwise from the
 * operating system. The two sources are independent: replacing one leaves the other as it was.
 */
#include "ClockSource.h"

#include <utility>

#include "SystemClock.h"

namespace clock_source {
namespace {
MillisFn& installedUtcSource() {
  static MillisFn source;
  return source;
}
MillisFn& installedMonotonicSource() {
  static MillisFn source;
  return source;
}
}  // namespace

// Neither setter takes a lock, so a source must not be replaced while another thread reads that
// clock.
void setUtcMillisSource(MillisFn source) { installedUtcSource() = std::move(source); }
void setMonotonicMillisSource(MillisFn source) { installedMonotonicSource() = std::move(source); }

std::int64_t nowUtcMillis() {
  const MillisFn& source = installedUtcSource();
  if (source) return source();
  return systemUtcMillis();
}

std::int64_t nowMonotonicMillis() {
  const MillisFn& source = installedMonotonicSource();
  if (source) return source();
  return systemMonotonicMillis();
}

}  // namespace clock_source
