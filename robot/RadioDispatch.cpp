// The plain functions of the radio library in the program: each calls the entry of
// the table installed at start.
#include "RadioCallMark.h"
#include "RadioOperations.h"
#include "RobotRadio.h"

namespace {
RadioOperations active{};
using Mark = radio_call_mark::Scope;
// Operation indices in kRadioOperationNames' order.
enum Op { kStart, kStop, kSetAddresses, kLeft, kRight, kRed, kGreen, kBlue, kBackIR, kAvoidOn, kAvoidOff,
          kProximity, kBattery, kOdometry, kWait, kReportsDelivery, kLastConfirmation };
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

int startCommunication(int* robotAddr, int numRobots) {
  const Mark mark(kStart, 0);
  return active.startCommunication(robotAddr, numRobots);
}
int stopCommunication(void) {
  const Mark mark(kStop, 0);
  return active.stopCommunication();
}
void setRobotAddresses(int* robotAddr, int numRobots) {
  const Mark mark(kSetAddresses, 0);
  active.setRobotAddresses(robotAddr, numRobots);
}
void setLeftSpeed(int robotAddr, signed char speed) {
  const Mark mark(kLeft, robotAddr);
  active.setLeftSpeed(robotAddr, speed);
}
void setRightSpeed(int robotAddr, signed char speed) {
  const Mark mark(kRight, robotAddr);
  active.setRightSpeed(robotAddr, speed);
}
void setRed(int robotAddr, unsigned char value) {
  const Mark mark(kRed, robotAddr);
  active.setRed(robotAddr, value);
}
void setGreen(int robotAddr, unsigned char value) {
  const Mark mark(kGreen, robotAddr);
  active.setGreen(robotAddr, value);
}
void setBlue(int robotAddr, unsigned char value) {
  const Mark mark(kBlue, robotAddr);
  active.setBlue(robotAddr, value);
}
void turnOnBackIR(int robotAddr) {
  const Mark mark(kBackIR, robotAddr);
  active.turnOnBackIR(robotAddr);
}
void enableObstacleAvoidance(int robotAddr) {
  const Mark mark(kAvoidOn, robotAddr);
  active.enableObstacleAvoidance(robotAddr);
}
void disableObstacleAvoidance(int robotAddr) {
  const Mark mark(kAvoidOff, robotAddr);
  active.disableObstacleAvoidance(robotAddr);
}
void getAllProximity(int robotAddr, unsigned int* values) {
  const Mark mark(kProximity, robotAddr);
  active.getAllProximity(robotAddr, values);
}
int getBatteryPercent(int robotAddr) {
  const Mark mark(kBattery, robotAddr);
  return active.getBatteryPercent(robotAddr);
}
int getOdomTheta(int robotAddr) {
  const Mark mark(kOdometry, robotAddr);
  return active.getOdomTheta(robotAddr);
}
int waitForUpdate(int robotAddr, int us) {
  const Mark mark(kWait, robotAddr);
  return active.waitForUpdate(robotAddr, us);
}

int radioReportsDelivery(void) {
  return active.radioReportsDelivery != nullptr ? active.radioReportsDelivery() : 0;
}
int getLastConfirmation(int robotAddr, unsigned int* sinceMs) {
  const Mark mark(kLastConfirmation, robotAddr);
  return active.getLastConfirmation != nullptr ? active.getLastConfirmation(robotAddr, sinceMs) : -1;
}

}  // extern "C"
