/*
 * Stops robots one after another, so each unconfirmed wait delays the next robot's stop by up to
 * kUpdateWaitUs.
 */
#include "RobotStop.h"

#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"

void stopRobotWheels(int address) {
  setLeftSpeed(address, 0);
  setRightSpeed(address, 0);
  waitForUpdateChecked(address);
}

void stopAllRobotWheels() {
  for (unsigned int i = 0; i < numRobotsToControl; i++) stopRobotWheels(robotAddress[i]);
}
