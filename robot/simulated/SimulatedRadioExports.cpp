// The simulated library's plain C functions (RobotRadio.h): the library as the
// maker's would be linked or loaded, and as its tests call it.
#include "RobotRadio.h"
#include "SimulatedRadio.h"

namespace {
// The table is built once, on first use, and shared by all the functions below. Each of them only
// forwards, so behaviour is changed in the table's functions and applies equally to programs that
// use the table directly.
const RadioOperations& ops() { return sim_radio::simulatedRadioOperations(); }
}  // namespace

extern "C" {

// Returns 0 on success and 1 on failure; the reason goes to standard error, not to the caller.
int startCommunication(int* robotAddr, int numRobots) { return ops().startCommunication(robotAddr, numRobots); }
int stopCommunication(void) { return ops().stopCommunication(); }
void setRobotAddresses(int* robotAddr, int numRobots) { ops().setRobotAddresses(robotAddr, numRobots); }
void setLeftSpeed(int robotAddr, signed char speed) { ops().setLeftSpeed(robotAddr, speed); }
void setRightSpeed(int robotAddr, signed char speed) { ops().setRightSpeed(robotAddr, speed); }
void setRed(int robotAddr, unsigned char value) { ops().setRed(robotAddr, value); }
void setGreen(int robotAddr, unsigned char value) { ops().setGreen(robotAddr, value); }
void setBlue(int robotAddr, unsigned char value) { ops().setBlue(robotAddr, value); }
void turnOnBackIR(int robotAddr) { ops().turnOnBackIR(robotAddr); }
void enableObstacleAvoidance(int robotAddr) { ops().enableObstacleAvoidance(robotAddr); }
void disableObstacleAvoidance(int robotAddr) { ops().disableObstacleAvoidance(robotAddr); }
void getAllProximity(int robotAddr, unsigned int* values) { ops().getAllProximity(robotAddr, values); }
int getBatteryPercent(int robotAddr) { return ops().getBatteryPercent(robotAddr); }
int getOdomTheta(int robotAddr) { return ops().getOdomTheta(robotAddr); }
// The result depends on the mode: 0 means the robot confirmed only when radioReportsDelivery
// returns 1. In returns-0 mode the base station is not even asked.
int waitForUpdate(int robotAddr, int us) { return ops().waitForUpdate(robotAddr, us); }
int radioReportsDelivery(void) { return ops().radioReportsDelivery(); }
int getLastConfirmation(int robotAddr, unsigned int* sinceMs) { return ops().getLastConfirmation(robotAddr, sinceMs); }

}  // extern "C"
