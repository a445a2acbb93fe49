#include "FakeRadio.h"

#include <algorithm>
#include <map>

#include "RadioCallMark.h"
#include "RobotRadio.h"
#include "Utility.h"

namespace fake_radio {
namespace {
std::vector<std::string> gCalls;
Sensors gSensors;
std::function<void(const std::string&)> gHook;
std::map<int, Commands> gCommands;
bool gServeOnlyListed = false;
bool gLinkDown = false;
std::vector<int> gServed;
bool gReportsDelivery = true;
// When each robot last received its commands, on the program's clock [100-ns ticks].
std::map<int, ULONGLONG> gDelivered64;

ULONGLONG now64() {
  ULONGLONG t = 0;
  updateTime(nullptr, nullptr, &t);
  return t;
}

// Replaces the served list rather than adding to it, and does so even while serveOnlyListed is
// off, so switching that on later applies the last list given. {3456, 0} serves 3456 alone.
void serve(const int* addresses, int count) {
  gServed.clear();
  for (int i = 0; i < count; ++i)
    if (addresses[i] != 0) gServed.push_back(addresses[i]);
}
bool served(int address) {
  return !gServeOnlyListed || std::find(gServed.begin(), gServed.end(), address) != gServed.end();
}
// Where a command for this address lands: a scratch record when no robot gets it.
Commands& commandsFor(int address) {
  // Static because the caller writes through the reference after the return; it is blanked at each
  // use, so nothing stored for an unserved address carries over.
  static Commands nowhere;
  // While the link is down the command is still stored below but the old stamp stays, so the age
  // getLastConfirmation reports keeps growing.
  if (served(address) && !gLinkDown) gDelivered64[address] = now64();
  return served(address) ? gCommands[address] : (nowhere = Commands{});
}

void record(const std::string& text) {
  gCalls.push_back(text);
  if (gHook) gHook(text);
}
std::string call(const char* name, int address) { return std::string(name) + "(" + std::to_string(address) + ")"; }
std::string call(const char* name, int address, int value) {
  return std::string(name) + "(" + std::to_string(address) + "," + std::to_string(value) + ")";
}
}  // namespace

std::vector<std::string>& calls() { return gCalls; }
void reset() {
  gCalls.clear();
  gSensors = Sensors{};
  gHook = nullptr;
  gCommands.clear();
  gServeOnlyListed = false;
  gLinkDown = false;
  gServed.clear();
  gReportsDelivery = true;
  gDelivered64.clear();
}
void setReportsDelivery(bool on) { gReportsDelivery = on; }
void serveOnlyListed(bool on) { gServeOnlyListed = on; }
void setLinkDown(bool down) { gLinkDown = down; }
Sensors& sensors() { return gSensors; }
void setHook(std::function<void(const std::string&)> hook) { gHook = std::move(hook); }
Commands commandsOf(int address) { return gCommands[address]; }
std::vector<std::string> callsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : gCalls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
  return out;
}

}  // namespace fake_radio

using fake_radio::call;
using fake_radio::gDelivered64;
using fake_radio::gReportsDelivery;
using fake_radio::now64;
using fake_radio::commandsFor;
using fake_radio::gLinkDown;
using fake_radio::serve;
using fake_radio::served;
using fake_radio::gSensors;
using fake_radio::record;

extern "C" {

int startCommunication(int* robotAddr, int numRobots) {
  const radio_call_mark::Scope mark(0, 0);  // startCommunication
  std::string text = "startCommunication(";
  for (int i = 0; i < numRobots; ++i) text += (i ? "," : "") + std::to_string(robotAddr[i]);
  serve(robotAddr, numRobots);
  record(text + ";" + std::to_string(numRobots) + ")");
  return 0;
}
int stopCommunication(void) {
  const radio_call_mark::Scope mark(1, 0);  // stopCommunication
  record("stopCommunication()");
  return 0;
}
void setRobotAddresses(int* robotAddr, int numRobots) {
  const radio_call_mark::Scope mark(2, 0);  // setRobotAddresses
  std::string text = "setRobotAddresses(";
  for (int i = 0; i < numRobots; ++i) text += (i ? "," : "") + std::to_string(robotAddr[i]);
  serve(robotAddr, numRobots);
  record(text + ";" + std::to_string(numRobots) + ")");
}
void setLeftSpeed(int a, signed char s) {
  const radio_call_mark::Scope mark(3, a);  // setLeftSpeed
  commandsFor(a).left = s;
  record(call("setLeftSpeed", a, s));
}
void setRightSpeed(int a, signed char s) {
  const radio_call_mark::Scope mark(4, a);  // setRightSpeed
  commandsFor(a).right = s;
  record(call("setRightSpeed", a, s));
}
void setRed(int a, unsigned char v) {
  const radio_call_mark::Scope mark(5, a);  // setRed
  commandsFor(a).red = v;
  record(call("setRed", a, v));
}
void setGreen(int a, unsigned char v) {
  const radio_call_mark::Scope mark(6, a);  // setGreen
  commandsFor(a).green = v;
  record(call("setGreen", a, v));
}
void setBlue(int a, unsigned char v) {
  const radio_call_mark::Scope mark(7, a);  // setBlue
  commandsFor(a).blue = v;
  record(call("setBlue", a, v));
}
void turnOnBackIR(int a) {
  const radio_call_mark::Scope mark(8, a);  // turnOnBackIR
  commandsFor(a).backIR = true;
  record(call("turnOnBackIR", a));
}
void enableObstacleAvoidance(int a) {
  const radio_call_mark::Scope mark(9, a);  // enableObstacleAvoidance
  commandsFor(a).obstacleAvoidance = true;
  record(call("enableObstacleAvoidance", a));
}
void disableObstacleAvoidance(int a) {
  const radio_call_mark::Scope mark(10, a);  // disableObstacleAvoidance
  commandsFor(a).obstacleAvoidance = false;
  record(call("disableObstacleAvoidance", a));
}
void getAllProximity(int a, unsigned int* values) {
  const radio_call_mark::Scope mark(11, a);  // getAllProximity
  for (int i = 0; i < 8; ++i) values[i] = gSensors.proximity[i];
  record(call("getAllProximity", a));
}
int getBatteryPercent(int a) {
  const radio_call_mark::Scope mark(12, a);  // getBatteryPercent
  record(call("getBatteryPercent", a));
  return gSensors.batteryPercent;
}
int getOdomTheta(int a) {
  const radio_call_mark::Scope mark(13, a);  // getOdomTheta
  record(call("getOdomTheta", a));
  return gSensors.odomTheta;
}
int waitForUpdate(int a, int us) {
  const radio_call_mark::Scope mark(14, a);  // waitForUpdate
  record(call("waitForUpdate", a, us));
  if (gLinkDown || !served(a)) return 1;
  gDelivered64[a] = now64();
  return 0;
}

// Not recorded: the tests' call lists are the robot's commands and waits.
int radioReportsDelivery(void) { return gReportsDelivery ? 1 : 0; }
int getLastConfirmation(int a, unsigned int* sinceMs) {
  const radio_call_mark::Scope mark(16, a);  // getLastConfirmation
  const auto delivered = gDelivered64.find(a);
  if (!served(a) || delivered == gDelivered64.end()) return -1;
  if (!gLinkDown) {
    delivered->second = now64();
    return 1;
  }
  if (sinceMs != nullptr) *sinceMs = static_cast<unsigned int>(elapsedMilliseconds(delivered->second, now64()));
  return 0;
}

}  // extern "C"
