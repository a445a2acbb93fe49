// A build without libmosquitto (Windows, or -DPC_MQTT=OFF): there is no client.
#include "MqttClient.h"

struct MqttClient::Impl {};

MqttClient::MqttClient() = default;
MqttClient::~MqttClient() = default;
bool MqttClient::built() { return false; }
bool MqttClient::start(const MqttSettings&, OnMessage, std::string* error) {
  *error = "this build has no MQTT client (it was built without libmosquitto)";
  return false;
}
bool MqttClient::publish(MqttMessage) { return false; }
void MqttClient::setBirth(MqttMessage) {}
bool MqttClient::connected() const { return false; }
std::uint64_t MqttClient::dropped() const { return 0; }
void MqttClient::close(int) {}
