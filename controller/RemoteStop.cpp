#include "RemoteStop.h"

#include "MotionState.h"
#include "PositionController.h"
#include "RobotRadio.h"

namespace remote_stop {
namespace {
bool isLatched = false;
}  // namespace

void latch() {
  isLatched = true;
  holdWheels();
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    setLeftSpeed(robotAddress[i], 0);
    setRightSpeed(robotAddress[i], 0);
  }
}

void release() {
  if (!isLatched) return;
  isLatched = false;
  // Both ways of stepping start their time afresh: the stop was no miss.
  updateTime(&nextStepTime, &nextStepTimeF, &nextStepTime64);
  for (unsigned int i = 0; i < numRobotsToControl; ++i) setRobotStepStart(i, nextStepTime64);
}

bool latched() { return isLatched; }

void reset() { isLatched = false; }

void holdWheels() {
  if (!isLatched) return;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    lspeed[i] = 0;
    rspeed[i] = 0;
  }
}

}  // namespace remote_stop
