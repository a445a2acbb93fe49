/*
 * Asks three checks for their remaining time and sleeps until the earliest, two of them with slack
 * added; the cap of kMaxIdleWaitMs also keeps the result within an int.
 */
#include "LoopDeadline.h"

#include <initializer_list>

#include "RadioLinkMonitor.h"
#include "StatusScreen.h"
#include "TrackingWatchdog.h"

namespace {
// Near the top of the range the value passes unchanged: ~0 (nothing due) plus 40 would wrap to 39
// and wake the loop early.
ULONGLONG withSlack(ULONGLONG ms) { return ms > ~0ULL - kLateCheckSlackMs ? ms : ms + kLateCheckSlackMs; }
}  // namespace

int msUntilFirstDue(ULONGLONG watchdogMs, ULONGLONG radioMs, ULONGLONG screenMs) {
  ULONGLONG due = static_cast<ULONGLONG>(kMaxIdleWaitMs);
  for (const ULONGLONG ms : {watchdogMs, withSlack(radioMs), withSlack(screenMs)}) {
    if (ms < due) due = ms;
  }
  return static_cast<int>(due);
}

int msUntilNextCheck(ULONGLONG now64) {
  return msUntilFirstDue(trackingWatchdogMsUntilDue(now64), radioLinkMsUntilDue(now64),
                         statusScreenMsUntilDue(now64));
}
