// A radio library for tests: links in place of the real or simulated one, records
// every call in order as text ("setLeftSpeed(3456,-20)"), and returns the sensor
// values a test sets. waitForUpdate returns at once: 0, or 1 while the link is down
// or the address is not served. It has the marker and the query of the simulated
// library (RobotRadio.h): a served robot receives its commands at once while the
// link is up, on the program's clock (the fake clock of the tests).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fake_radio {

struct Sensors {
  unsigned int proximity[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int batteryPercent = 100;
  int odomTheta = 0;
};

// Calls since the last reset, in order.
std::vector<std::string>& calls();
// Clears the call log, the sensors and the hook.
void reset();
// Sensor values returned for every address.
Sensors& sensors();
// Called after each recorded call with its text (e.g. to drive a simulated robot).
void setHook(std::function<void(const std::string&)> hook);

// Last commands seen per address (for world models driven by the calls).
struct Commands {
  int left = 0, right = 0;
  int red = 0, green = 0, blue = 0;
  bool backIR = false;
  bool obstacleAvoidance = false;
};
Commands commandsOf(int address);

// Like the simulated library: only the addresses of the last startCommunication or
// setRobotAddresses (0 excluded) are served; commands to any other address are
// recorded but reach no robot (commandsOf does not change) and waitForUpdate for it
// returns 1. Off after reset(): every address is served.
void serveOnlyListed(bool on);
// While down, commands still change commandsOf (the robot may have them) but no
// waitForUpdate confirms them: all return 1.
void setLinkDown(bool down);

// What radioReportsDelivery says; true after reset().
void setReportsDelivery(bool on);

// Calls whose text starts with the given prefix, e.g. "setLeftSpeed(".
std::vector<std::string> callsStartingWith(const std::string& prefix);

}  // namespace fake_radio
