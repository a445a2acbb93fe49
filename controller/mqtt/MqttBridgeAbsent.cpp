// A build without the MQTT client (Windows, or -DPC_MQTT=OFF).
#include "MqttBridge.h"

namespace mqtt_bridge {

bool built() { return false; }
bool start(const Config&, std::string* error) {
  *error = "this build has no MQTT client (--mqtt): it was built without libmosquitto";
  return false;
}
bool running() { return false; }
void setState(mqtt_text::ArenaState) {}
void exec(unsigned int, ULONGLONG) {}
bool quitRequested() { return false; }
bool refuseSpaceBar() { return false; }
void close() {}

}  // namespace mqtt_bridge
