// A radio library that does nothing, so a benchmark measures the controller alone.
#include "RobotRadio.h"

extern "C" {
int startCommunication(int*, int) { return 0; }
int stopCommunication(void) { return 0; }
void setRobotAddresses(int*, int) {}
void setLeftSpeed(int, signed char) {}
void setRightSpeed(int, signed char) {}
void setRed(int, unsigned char) {}
void setGreen(int, unsigned char) {}
void setBlue(int, unsigned char) {}
void turnOnBackIR(int) {}
void enableObstacleAvoidance(int) {}
void disableObstacleAvoidance(int) {}
// Writes eight zeros whatever the address, so the caller's array needs room for eight elements.
void getAllProximity(int, unsigned int* values) {
  for (int i = 0; i < 8; ++i) values[i] = 0;
}
int getBatteryPercent(int) { return 90; }
int getOdomTheta(int) { return 0; }
// Returns at once, so no wait enters the measured time; 0 means no timeout.
int waitForUpdate(int, int) { return 0; }
int radioReportsDelivery(void) { return 1; }
// Returns 1 without writing through the pointer, so the caller's variable keeps its earlier value.
int getLastConfirmation(int, unsigned int*) { return 1; }
}
