#include "MqttSetUp.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "MqttBridge.h"
#include "PhaseSteps.h"

namespace {

const char kPasswordVariable[] = "POSITIONCONTROL_MQTT_PASSWORD";

// The file's first line, without its line end.
bool readPasswordFile(const std::string& path, std::string* password) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string line;
  std::getline(file, line);
  if (file.bad()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *password = line;
  return true;
}

}  // namespace

bool startMqtt(const ProgramOptions& options, const int* addresses, unsigned int numRobots) {
  if (!options.mqtt) return true;
  mqtt_bridge::Config c;
  c.host = options.mqttHost;
  c.port = options.mqttPort;
  c.arena = options.arena;
  c.rateHz = options.mqttRate;
  c.commands = options.mqttCommands;
  c.user = options.mqttUser;
  c.caFile = options.mqttCaFile;
  c.version = programVersion();
  c.addresses.assign(addresses, addresses + numRobots);
  c.image = options.image;
  c.fleetProgress = options.progress == Progress::Fleet;
  if (!options.mqttPasswordFile.empty()) {
    if (!readPasswordFile(options.mqttPasswordFile, &c.password)) {
      std::fprintf(stderr, "positioncontrol: --mqtt-password-file %s cannot be read\n", options.mqttPasswordFile.c_str());
      return false;
    }
  } else if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
    c.password = fromEnvironment;
  }
  std::string error;
  if (!mqtt_bridge::start(c, &error)) {
    std::fprintf(stderr, "positioncontrol: --mqtt: %s\n", error.c_str());
    return false;
  }
  // Identification and calibration take the commands too: a stop must not wait for
  // a spin to end.
  phase_steps::setCommandHook([numRobots](ULONGLONG now64) {
    mqtt_bridge::exec(numRobots, now64);
    return mqtt_bridge::quitRequested();
  });
  std::printf("MQTT: publishing on %s:%d under positioncontrol/%s/%s%s.\n", c.host.c_str(), c.port, c.arena.c_str(),
              c.caFile.empty() ? "" : " over TLS", c.commands ? ", taking commands" : "");
  if (c.commands) {
    std::printf("MQTT: anyone who may publish on positioncontrol/%s/command/ and .../robot/+/waypoints moves these "
                "robots; restrict those topics with the broker's access control.\n",
                c.arena.c_str());
  }
  return true;
}
