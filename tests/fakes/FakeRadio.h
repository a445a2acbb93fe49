// A radio library for tests: links in place of the real or simulated one, records
// every call in order as text ("setLeftSpeed(3456,-20)"), and returns the sensor
// values a test sets. waitForUpdate returns at once.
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

// Calls whose text starts with the given prefix, e.g. "setLeftSpeed(".
std::vector<std::string> callsStartingWith(const std::string& prefix);

}  // namespace fake_radio
