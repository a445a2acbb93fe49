#include "RobotBelief.h"

#include "MotionSettings.h"
#include "MotionState.h"
#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "TrackingWatchdog.h"

const char* robotStateName(RobotState state) {
  switch (state) {
    case RobotState::Identifying: return "identifying";
    case RobotState::Driving: return "driving";
    case RobotState::TrackingLost: return "tracking_lost";
    case RobotState::RadioSilent: return "radio_silent";
    case RobotState::Yielding: return "yielding";
    case RobotState::TurningBack: return "turning_back";
    case RobotState::Stopped: return "stopped";
  }
  return "driving";
}

namespace {

// The first that holds wins: a robot to be identified again, or held for a lost
// particle, is not driving whatever its last command said.
RobotState stateOf(unsigned int i, ULONGLONG now64) {
  ULONGLONG silentMs = 0;
  if (identifyRobotParticlesFlag == 1) return RobotState::Identifying;
  if (robotTrackingLost(i)) return RobotState::TrackingLost;
  if (radioLinkUnconfirmed(robotAddress[i], now64, &silentMs)) return RobotState::RadioSilent;
  if (robotMotion(i) == RobotMotion::Yielding) return RobotState::Yielding;
  if (robotMotion(i) == RobotMotion::TurningBack) return RobotState::TurningBack;
  if (targetReached[i] == 1) return RobotState::Stopped;
  return RobotState::Driving;
}

}  // namespace

RobotBelief describeRobot(unsigned int i, ULONGLONG now64) {
  RobotBelief b;
  // Robot index i is tracked as particle i (identification orders the addresses so).
  const unsigned int particle = i;
  b.address = robotAddress[i];
  b.particle = static_cast<int>(particle);
  b.frame = trackingClient.reportFrame[particle];
  b.reportSerial = trackingClient.reportSerial[particle];
  b.state = stateOf(i, now64);
  b.xPx = trackingClient.xCenter[particle];
  b.yPx = trackingClient.yCenter[particle];
  b.headingDeg = controlHeading(i);
  b.headingFromOdometry = headingFromOdometry(i);
  b.target = patternIndex[i];
  b.targetXPx = targetX[i];
  b.targetYPx = targetY[i];
  b.distPx = distToTarget[i];
  b.rotDeg = rotToTarget[i];
  b.left = lspeed[i];
  b.right = rspeed[i];
  b.red = redLed[i];
  b.green = greenLed[i];
  b.blue = blueLed[i];
  return b;
}
