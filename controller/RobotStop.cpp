#include "RobotStop.h"

#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"

void stopRobotWheels(int address) {
  setLeftSpeed(address, 0);
  setRightSpeed(address, 0);
  waitForUpdateChecked(address);
}

// Every robot's stop before any confirmation is waited for: one after the other, a
// robot following another at the safety distance drove into it meanwhile.
void stopAllRobotWheels() {
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    setLeftSpeed(robotAddress[i], 0);
    setRightSpeed(robotAddress[i], 0);
  }
  for (unsigned int i = 0; i < numRobotsToControl; i++) waitForUpdateChecked(robotAddress[i]);
}
