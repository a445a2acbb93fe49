// Stopping the robots' wheels, the same way wherever the controller does it.
#pragma once

// Bound of every waitForUpdate the program makes [us].
const int kUpdateWaitUs = 100000;

// Wheels to 0, then waits until that command has gone out to the robot (or the
// bound passed), so the caller goes on with the robot stopped.
void stopRobotWheels(int address);

// Every controlled robot's wheels to 0, in table order, then the wait for each.
void stopAllRobotWheels();
