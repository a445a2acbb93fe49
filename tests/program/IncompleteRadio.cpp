// A radio library that lacks two of the 15 operations (setBlue, waitForUpdate), for
// the test that a run-time load refuses it with both names before anything is sent.
#include "RobotRadio.h"

extern "C" {
int startCommunication(int*, int) { return 0; }
int stopCommunication(void) { return 0; }
void setRobotAddresses(int*, int) {}
void setLeftSpeed(int, signed char) {}
void setRightSpeed(int, signed char) {}
void setRed(int, unsigned char) {}
void setGreen(int, unsigned char) {}
void turnOnBackIR(int) {}
void enableObstacleAvoidance(int) {}
void disableObstacleAvoidance(int) {}
void getAllProximity(int, unsigned int* values) {
  for (int i = 0; i < 8; ++i) values[i] = 0;
}
int getBatteryPercent(int) { return 0; }
int getOdomTheta(int) { return 0; }
}
