// The robot never drives blind. A robot whose own particle has not been reported for
// more than kTrackingLostMs (the stream stalled, the robot out of view, only frame
// lines arriving) gets wheels 0 at once and keeps them until its particle is
// reported again; then the control cycle drives it on by itself. The main loop runs
// the check on every pass, whether or not tracking bytes arrived.
#pragma once

#include "Utility.h"

// Longest time without a report of the robot's particle before its wheels are
// stopped [ms]. The stop then needs up to one radio cycle (8 ms) and the robot's next
// control step to act, so the robot moves at most half a second after its last
// sighting (about 6 cm at full speed). Above the frame period of any camera from 5
// frames a second (200 ms) up, with room for a dropped frame at that rate.
const ULONGLONG kTrackingLostMs = 450;

// A robot's part of this (RobotRecord.h).
struct TrackingWatch {
  unsigned int seenSerial = 0;  // the client's reportSerial at the last sighting
  ULONGLONG lastSeen64 = 0;     // time of the last sighting [100-ns ticks]
  bool lost = false;
};

// Every controlled robot counts as seen at now64 [100-ns ticks] and none as lost.
void resetTrackingWatchdog(ULONGLONG now64);

// Call after the tracking client parsed bytes: robots whose particle was reported
// since the last call count as seen at now64, and a lost one is driven again.
void noteTrackingReports(ULONGLONG now64);

// Stops (wheels 0, without waiting for the radio) every robot not seen for more than
// kTrackingLostMs at now64 that is not stopped for it already.
void trackingWatchdogExec(ULONGLONG now64);
// The same at the clock's now.
void trackingWatchdogExec();

// True while robot i's wheels are held at 0 because its particle is not reported.
bool robotTrackingLost(unsigned int robotIndex);

// Time since robot i's particle was last reported, at now64 [ms].
ULONGLONG msSinceRobotSeen(unsigned int robotIndex, ULONGLONG now64);
// Time from now64 until trackingWatchdogExec has a robot to stop, should no report
// come meanwhile [ms]; 0 when one is due now, kNothingDueMs when every robot is
// stopped for it already.
ULONGLONG trackingWatchdogMsUntilDue(ULONGLONG now64);
// "Nothing will fall due" from the ...MsUntilDue functions [ms].
const ULONGLONG kNothingDueMs = ~0ULL;
