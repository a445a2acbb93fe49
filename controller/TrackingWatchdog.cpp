#include "TrackingWatchdog.h"

#include "PositionController.h"
#include "RobotRadio.h"
#include "RobotRecord.h"

namespace {

TrackingWatch& watchOf(unsigned int i) { return robotRecord(i).tracking; }

}  // namespace

void resetTrackingWatchdog(ULONGLONG now64) {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) {
    TrackingWatch& w = watchOf(i);
    w.seenSerial = trackingClient.reportSerial[i];
    w.lastSeen64 = now64;
    w.lost = false;
  }
}

void noteTrackingReports(ULONGLONG now64) {
  // Robot index i is particle id i once identified.
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    TrackingWatch& w = watchOf(i);
    if (trackingClient.reportSerial[i] == w.seenSerial) continue;
    w.seenSerial = trackingClient.reportSerial[i];
    w.lastSeen64 = now64;
    w.lost = false;
  }
}

void trackingWatchdogExec() {
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  trackingWatchdogExec(now64);
}

void trackingWatchdogExec(ULONGLONG now64) {
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (watchOf(i).lost || msSinceRobotSeen(i, now64) <= kTrackingLostMs) continue;
    watchOf(i).lost = true;
    // No waitForUpdate: the stop goes out with the radio's next cycle, and the loop
    // must not block while it watches for the robot to come back.
    lspeed[i] = 0;
    rspeed[i] = 0;
    setLeftSpeed(robotAddress[i], 0);
    setRightSpeed(robotAddress[i], 0);
  }
}

bool robotTrackingLost(unsigned int robotIndex) {
  return robotIndex < static_cast<unsigned int>(kMaxRobots) && watchOf(robotIndex).lost;
}

ULONGLONG trackingWatchdogMsUntilDue(ULONGLONG now64) {
  ULONGLONG due = kNothingDueMs;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (watchOf(i).lost) continue;
    // Lost once more than kTrackingLostMs have passed, so at kTrackingLostMs + 1.
    const ULONGLONG since = msSinceRobotSeen(i, now64);
    const ULONGLONG left = since > kTrackingLostMs ? 0 : kTrackingLostMs + 1 - since;
    if (left < due) due = left;
  }
  return due;
}

ULONGLONG msSinceRobotSeen(unsigned int robotIndex, ULONGLONG now64) {
  if (robotIndex >= static_cast<unsigned int>(kMaxRobots)) return 0;
  // A clock set back would wrap the difference to a huge value and stop the robot,
  // which is the safe side.
  return elapsedMilliseconds(watchOf(robotIndex).lastSeen64, now64);
}
