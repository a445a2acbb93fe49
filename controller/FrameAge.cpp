#include "FrameAge.h"

#include "RadioCallWatch.h"

namespace {

ULONGLONG newestFrame64 = 0;
bool anyFrame = false;
ULONGLONG lastCallsMs = 0;  // the calls of the last pass that stopped robots for age
ULONGLONG lastStopForAge64 = 0;
bool anyStopForAge = false;

ULONGLONG watchedNow64(ULONGLONG passNow64) {
  const ULONGLONG watched = static_cast<ULONGLONG>(radio_call_watch::watchedNowMs()) * 10000ULL;
  return watched > passNow64 ? watched : passNow64;
}

}  // namespace

void resetFrameAge() {
  anyFrame = false;
  newestFrame64 = 0;
  lastCallsMs = 0;
  anyStopForAge = false;
}

void noteNewestFrame(ULONGLONG at64) {
  newestFrame64 = at64;
  anyFrame = true;
}

ULONGLONG newestFrameAgeMs(ULONGLONG passNow64) {
  if (!anyFrame) return ~0ULL;
  return elapsedMilliseconds(newestFrame64, watchedNow64(passNow64));
}

ULONGLONG commandTime64(ULONGLONG passNow64) { return watchedNow64(passNow64); }

bool newestFrameTooOld(ULONGLONG passNow64) { return newestFrameAgeMs(passNow64) > kMaxSteeringAgeMs; }

void noteControlCalls(ULONGLONG passStart64, bool stoppedForAge) {
  if (stoppedForAge) {
    // The time shown is that of a pass that fell behind.
    lastCallsMs = elapsedMilliseconds(passStart64, watchedNow64(passStart64));
    lastStopForAge64 = passStart64;
    anyStopForAge = true;
  }
}

bool controlFallingBehind(ULONGLONG now64, ULONGLONG* callsMs) {
  if (!anyStopForAge || elapsedMilliseconds(lastStopForAge64, now64) > kFallingBehindShownMs) return false;
  if (callsMs != nullptr) *callsMs = lastCallsMs;
  return true;
}
