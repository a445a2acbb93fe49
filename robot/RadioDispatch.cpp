// The plain functions of the radio library in the program: each calls the entry of
// the table installed at start.
#include "RadioOperations.h"
#include "RobotRadio.h"

namespace {
// Every entry is null until useRadioOperations runs. The wrappers of the required operations call
// through it without a null check, so they depend on that order.
RadioOperations active{};
}  // namespace

// The order is a contract with loadRadioLibrary, which picks its results by index: index 3 must
// stay setLeftSpeed. The compiler cannot notice a mismatch.
const char* const kRadioOperationNames[kRadioOperationCount] = {
    "startCommunication", "stopCommunication", "setRobotAddresses", "setLeftSpeed",
    "setRightSpeed",      "setRed",            "setGreen",          "setBlue",
    "turnOnBackIR",       "enableObstacleAvoidance", "disableObstacleAvoidance",
    "getAllProximity",    "getBatteryPercent", "getOdomTheta",      "waitForUpdate"};
const char* const kRadioReportsDeliveryName = "radioReportsDelivery";
const char* const kRadioLastConfirmationName = "getLastConfirmation";

// Copies the whole table, so the caller's own may go away afterwards. No lock guards the copy, so
// it must not overlap radio calls from another thread.
void useRadioOperations(const RadioOperations& operations) { active = operations; }

// Both optional entries must be present, since a marker without the query gives nothing to ask.
// The null tests come first so that a missing marker is never called.
bool radioLibraryReportsDelivery() {
  return active.radioReportsDelivery != nullptr && active.getLastConfirmation != nullptr &&
         active.radioReportsDelivery() == 1;
}

extern "C" {

// These wrappers pass arguments and results through unchanged; speeds, colours and addresses are
// not range-checked here.
int startCommunication(int* robotAddr, int numRobots) { return active.startCommunication(robotAddr, numRobots); }
int stopCommunication(void) { return active.stopCommunication(); }
void setRobotAddresses(int* robotAddr, int numRobots) { active.setRobotAddresses(robotAddr, numRobots); }
void setLeftSpeed(int robotAddr, signed char speed) { active.setLeftSpeed(robotAddr, speed); }
void setRightSpeed(int robotAddr, signed char speed) { active.setRightSpeed(robotAddr, speed); }
void setRed(int robotAddr, unsigned char value) { active.setRed(robotAddr, value); }
void setGreen(int robotAddr, unsigned char value) { active.setGreen(robotAddr, value); }
void setBlue(int robotAddr, unsigned char value) { active.setBlue(robotAddr, value); }
void turnOnBackIR(int robotAddr) { active.turnOnBackIR(robotAddr); }
void enableObstacleAvoidance(int robotAddr) { active.enableObstacleAvoidance(robotAddr); }
void disableObstacleAvoidance(int robotAddr) { active.disableObstacleAvoidance(robotAddr); }
void getAllProximity(int robotAddr, unsigned int* values) { active.getAllProximity(robotAddr, values); }
int getBatteryPercent(int robotAddr) { return active.getBatteryPercent(robotAddr); }
int getOdomTheta(int robotAddr) { return active.getOdomTheta(robotAddr); }
int waitForUpdate(int robotAddr, int us) { return active.waitForUpdate(robotAddr, us); }

// A library without the marker counts as not reporting delivery.
int radioReportsDelivery(void) {
  return active.radioReportsDelivery != nullptr ? active.radioReportsDelivery() : 0;
}
// Without the entry the answer is -1, the same as for a robot that has confirmed nothing, and
// *sinceMs is left as it was.
int getLastConfirmation(int robotAddr, unsigned int* sinceMs) {
  return active.getLastConfirmation != nullptr ? active.getLastConfirmation(robotAddr, sinceMs) : -1;
}

}  // extern "C"
