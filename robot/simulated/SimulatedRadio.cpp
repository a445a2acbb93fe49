// The radio library's operations over the one simulated base station, and the
// library's modes. A mode makes it behave like a library whose results mean nothing
// (SimulatedRadio.h), so the program's unsupervised paths can be run and measured.
#include "SimulatedRadio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MonotonicClock.h"
#include "RadioBaseStation.h"
#include "SimulatedRadioStats.h"

namespace sim_radio {
namespace {

constexpr std::uint16_t kDefaultRadioPort = 3001;
constexpr const char* kPortVariable = "ARENA_SIM_RADIO_PORT";
constexpr const char* kModeVariable = "SIMULATED_RADIO_MODE";

RadioBaseStation& station() {
  // Destroyed at exit, which stops the thread even when the program never called
  // stopCommunication.
  static RadioBaseStation instance;
  return instance;
}

// The simulator's radio port: the default, or the environment's override (for tests
// and for running several simulators side by side). False on a value that is not a
// port number.
bool radioPort(std::uint16_t* port, std::string* error) {
  const char* text = std::getenv(kPortVariable);
  if (text == nullptr || *text == '\0') {
    *port = kDefaultRadioPort;
    return true;
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 65535) {
    *error = std::string(kPortVariable) + " is not a port number: \"" + text + "\"";
    return false;
  }
  *port = static_cast<std::uint16_t>(value);
  return true;
}

// The mode, read once (the first call that needs it). An unknown value is said once
// on standard error and counts as the default.
RadioMode readMode() {
  const char* text = std::getenv(kModeVariable);
  if (text == nullptr || *text == '\0' || std::strcmp(text, "reports") == 0) return RadioMode::Reports;
  if (std::strcmp(text, "waits-out") == 0) return RadioMode::WaitsOut;
  if (std::strcmp(text, "returns-0") == 0) return RadioMode::ReturnsZero;
  if (std::strcmp(text, "no-marker") == 0) return RadioMode::NoMarker;
  std::fprintf(stderr,
               "simulated radio: %s=\"%s\" is not a mode (reports, waits-out, returns-0, "
               "no-marker); using reports\n",
               kModeVariable, text);
  return RadioMode::Reports;
}

}  // namespace

RadioMode radioMode() {
  static const RadioMode mode = readMode();
  return mode;
}

LinkStats linkStats() { return station().stats(); }

namespace api {

int startCommunication(int* robotAddr, int numRobots) {
  std::uint16_t port = 0;
  std::string error;
  if (!radioPort(&port, &error) || station().start(robotAddr, numRobots, port, &error) != 0) {
    // The caller learns only that it failed, so say why here.
    std::fprintf(stderr, "simulated radio: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int stopCommunication(void) {
  station().stop();
  return 0;
}

void setRobotAddresses(int* robotAddr, int numRobots) { station().setAddresses(robotAddr, numRobots); }

void setLeftSpeed(int robotAddr, signed char speed) {
  station().setLeft(robotAddr, static_cast<std::int8_t>(speed));
}
void setRightSpeed(int robotAddr, signed char speed) {
  station().setRight(robotAddr, static_cast<std::int8_t>(speed));
}
void setRed(int robotAddr, unsigned char value) { station().setRed(robotAddr, value); }
void setGreen(int robotAddr, unsigned char value) { station().setGreen(robotAddr, value); }
void setBlue(int robotAddr, unsigned char value) { station().setBlue(robotAddr, value); }
void turnOnBackIR(int robotAddr) { station().turnOnBackIR(robotAddr); }
void enableObstacleAvoidance(int robotAddr) { station().setObstacleAvoidance(robotAddr, true); }
void disableObstacleAvoidance(int robotAddr) { station().setObstacleAvoidance(robotAddr, false); }

void getAllProximity(int robotAddr, unsigned int* values) { station().proximity(robotAddr, values); }
int getBatteryPercent(int robotAddr) { return station().batteryPercent(robotAddr); }
int getOdomTheta(int robotAddr) { return station().odomTheta(robotAddr); }

int waitForUpdate(int robotAddr, int us) {
  switch (radioMode()) {
    case RadioMode::WaitsOut: {
      // The whole bound, whatever the robot answered; the result says nothing.
      sleepUntilMonotonicNs(monotonicNowNs() + std::int64_t{us > 0 ? us : 0} * 1000);
      return 0;
    }
    case RadioMode::ReturnsZero:
      return 0;
    case RadioMode::Reports:
    case RadioMode::NoMarker:
      break;
  }
  return station().waitForUpdate(robotAddr, us);
}

int radioReportsDelivery(void) { return radioMode() == RadioMode::Reports ? 1 : 0; }

int getLastConfirmation(int robotAddr, unsigned int* sinceMs) {
  return station().lastConfirmation(robotAddr, sinceMs);
}

}  // namespace api

const RadioOperations& simulatedRadioOperations() {
  static const RadioOperations operations = {
      api::startCommunication,   api::stopCommunication, api::setRobotAddresses,
      api::setLeftSpeed,         api::setRightSpeed,     api::setRed,
      api::setGreen,             api::setBlue,           api::turnOnBackIR,
      api::enableObstacleAvoidance, api::disableObstacleAvoidance, api::getAllProximity,
      api::getBatteryPercent,    api::getOdomTheta,      api::waitForUpdate,
      api::radioReportsDelivery, api::getLastConfirmation};
  return operations;
}

}  // namespace sim_radio
