// positioncontrol on an MQTT broker (--mqtt): the run's status, each robot's state
// and the screen's alerts published under positioncontrol/<arena>/, and, only with
// --mqtt-commands, the commands taken: a latched stop and its resume, quit, and a
// robot's own waypoints.
//
// The main loop never waits on the broker. Everything published is copied into the
// client's bounded queue (a full one drops and counts, shown on the screen);
// commands arrive on the client's thread, which queues them and wakes the main loop,
// and exec() applies them in the loop's pass.
#pragma once

#include <string>
#include <vector>

#include "MqttMessages.h"
#include "TargetPoints.h"
#include "Utility.h"

namespace mqtt_bridge {

struct Config {
  std::string host;
  int port = 1883;
  std::string arena = "arena";
  int rateHz = 10;           // robot states per robot and second, 1 .. 30
  bool commands = false;     // subscribe to the command topics
  std::string user;
  std::string password;      // never shown
  std::string caFile;
  std::string version;
  std::vector<int> addresses;
  ImageSize image;           // waypoints must lie inside it
  bool fleetProgress = false;  // robots step as a fleet: no waypoints of their own
};

// Whether this build has the client at all.
bool built();
// Starts the client, which connects in the background and publishes the status
// "starting". False with the reason when it cannot be set up.
bool start(const Config& config, std::string* error);
bool running();
// The run's state as the status gives it, published when it changes.
void setState(mqtt_text::ArenaState state);
// From every main loop pass at now64: the commands that came are applied, the
// robots' states are published when due, the alerts as they appear and clear, and
// the screen's MQTT lines are set.
void exec(unsigned int numRobots, ULONGLONG now64);
// A quit command came: the run ends as with q.
bool quitRequested();
// The space bar while a stop is latched: refused, with a line on the screen. True
// when it was refused.
bool refuseSpaceBar();
// Publishes "ended", sends what is queued for at most a second and disconnects.
void close();

}  // namespace mqtt_bridge
