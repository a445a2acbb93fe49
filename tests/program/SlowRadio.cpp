// A radio library as slow as a real one can be, in front of the simulated one: the
// 15 operations only (no delivery report, so the program drives it unsupervised),
// each taking PC_TEST_RADIO_CALL_MS milliseconds. PC_TEST_RADIO_HANG="op,address,ms,n"
// makes the n-th call of that operation for that address take ms milliseconds more.
// PC_TEST_RADIO_COUNTS names a file that gets "op address calls" lines when the link
// is stopped.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "RobotRadio.h"
#include "SimulatedRadio.h"

namespace {

const RadioOperations& ops() { return sim_radio::simulatedRadioOperations(); }

struct Settings {
  int callMs = 0;
  std::string hangOp;
  int hangAddress = 0;
  int hangMs = 0;
  long hangAt = 0;
  std::string countsFile;
};

const Settings& settings() {
  static const Settings s = [] {
    Settings r;
    if (const char* ms = std::getenv("PC_TEST_RADIO_CALL_MS")) r.callMs = std::atoi(ms);
    if (const char* hang = std::getenv("PC_TEST_RADIO_HANG")) {
      char op[64] = {0};
      if (std::sscanf(hang, "%63[^,],%d,%d,%ld", op, &r.hangAddress, &r.hangMs, &r.hangAt) == 4) r.hangOp = op;
    }
    if (const char* file = std::getenv("PC_TEST_RADIO_COUNTS")) r.countsFile = file;
    return r;
  }();
  return s;
}

std::mutex countsLock;
std::map<std::pair<std::string, int>, long> counts;

void call(const char* op, int address) {
  const Settings& s = settings();
  long n = 0;
  {
    std::lock_guard<std::mutex> lock(countsLock);
    n = ++counts[{op, address}];
  }
  int ms = s.callMs;
  if (!s.hangOp.empty() && s.hangOp == op && s.hangAddress == address && s.hangAt == n) ms += s.hangMs;
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void writeCounts() {
  const Settings& s = settings();
  if (s.countsFile.empty()) return;
  std::FILE* f = std::fopen(s.countsFile.c_str(), "w");
  if (f == nullptr) return;
  std::lock_guard<std::mutex> lock(countsLock);
  for (const auto& entry : counts) std::fprintf(f, "%s %d %ld\n", entry.first.first.c_str(), entry.first.second, entry.second);
  std::fclose(f);
}

}  // namespace

extern "C" {

int startCommunication(int* robotAddr, int numRobots) {
  call("startCommunication", 0);
  return ops().startCommunication(robotAddr, numRobots);
}
int stopCommunication(void) {
  writeCounts();
  return ops().stopCommunication();
}
void setRobotAddresses(int* robotAddr, int numRobots) {
  call("setRobotAddresses", 0);
  ops().setRobotAddresses(robotAddr, numRobots);
}
void setLeftSpeed(int a, signed char speed) {
  call("setLeftSpeed", a);
  ops().setLeftSpeed(a, speed);
}
void setRightSpeed(int a, signed char speed) {
  call("setRightSpeed", a);
  ops().setRightSpeed(a, speed);
}
void setRed(int a, unsigned char value) {
  call("setRed", a);
  ops().setRed(a, value);
}
void setGreen(int a, unsigned char value) {
  call("setGreen", a);
  ops().setGreen(a, value);
}
void setBlue(int a, unsigned char value) {
  call("setBlue", a);
  ops().setBlue(a, value);
}
void turnOnBackIR(int a) {
  call("turnOnBackIR", a);
  ops().turnOnBackIR(a);
}
void enableObstacleAvoidance(int a) {
  call("enableObstacleAvoidance", a);
  ops().enableObstacleAvoidance(a);
}
void disableObstacleAvoidance(int a) {
  call("disableObstacleAvoidance", a);
  ops().disableObstacleAvoidance(a);
}
void getAllProximity(int a, unsigned int* values) {
  call("getAllProximity", a);
  ops().getAllProximity(a, values);
}
int getBatteryPercent(int a) {
  call("getBatteryPercent", a);
  return ops().getBatteryPercent(a);
}
int getOdomTheta(int a) {
  call("getOdomTheta", a);
  return ops().getOdomTheta(a);
}
int waitForUpdate(int a, int us) {
  call("waitForUpdate", a);
  return ops().waitForUpdate(a, us);
}

}  // extern "C"
