#include "RobotBelief.h"

#include "MotionSettings.h"
#include "MotionState.h"
#include "PoseEstimate.h"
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

int particleFiledUnder(unsigned int slot) {
  const int row = static_cast<int>(slot);
  // Mostly a particle is filed under its own id; after an identification that took
  // other ids, under its robot's index.
  if (row < MyTrackingClient::kMaxParticles && trackingClient.slotOfParticle[row] == row) return row;
  for (int id = 0; id < MyTrackingClient::kMaxParticles; ++id) {
    if (trackingClient.slotOfParticle[id] == row) return id;
  }
  return -1;
}

RobotBelief describeRobot(unsigned int i, ULONGLONG now64) {
  RobotBelief b;
  // The tracking client files robot i's particle under row i, whatever its id.
  b.address = robotAddress[i];
  b.particle = particleFiledUnder(i);
  b.frame = trackingClient.reportFrame[i];
  b.reportSerial = trackingClient.reportSerial[i];
  b.state = stateOf(i, now64);
  b.xPx = trackingClient.xCenter[i];
  b.yPx = trackingClient.yCenter[i];
  const PoseEstimate& pose = robotPose(i);
  b.headingDeg = pose.headingDeg;
  b.uncertaintyPx = pose.centreSdPx;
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
  b.batteryPercent = batteryLevel[i];
  b.waypointsReached = waypointsReached[i];
  return b;
}
