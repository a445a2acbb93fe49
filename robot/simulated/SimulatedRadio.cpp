// The radio library's operations over the one simulated base station.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RadioBaseStation.h"
#include "RobotRadio.h"
#include "SimulatedRadioStats.h"

namespace sim_radio {
namespace {

constexpr std::uint16_t kDefaultRadioPort = 3001;
constexpr const char* kPortVariable = "ARENA_SIM_RADIO_PORT";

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

}  // namespace

LinkStats linkStats() { return station().stats(); }

}  // namespace sim_radio

using sim_radio::station;

extern "C" {

int startCommunication(int* robotAddr, int numRobots) {
  std::uint16_t port = 0;
  std::string error;
  if (!sim_radio::radioPort(&port, &error) ||
      station().start(robotAddr, numRobots, port, &error) != 0) {
    // The program does not look at the result, so say why here.
    std::fprintf(stderr, "simulated radio: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int stopCommunication(void) {
  station().stop();
  return 0;
}

void setRobotAddresses(int* robotAddr, int numRobots) {
  station().setAddresses(robotAddr, numRobots);
}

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
void disableObstacleAvoidance(int robotAddr) {
  station().setObstacleAvoidance(robotAddr, false);
}

void getAllProximity(int robotAddr, unsigned int* values) {
  station().proximity(robotAddr, values);
}
int getBatteryPercent(int robotAddr) { return station().batteryPercent(robotAddr); }
int getOdomTheta(int robotAddr) { return station().odomTheta(robotAddr); }

int waitForUpdate(int robotAddr, int us) { return station().waitForUpdate(robotAddr, us); }

}  // extern "C"
