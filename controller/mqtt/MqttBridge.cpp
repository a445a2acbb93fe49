#include "MqttBridge.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <random>

#include "BoundedQueue.h"
#include "InputWait.h"
#include "MqttClient.h"
#include "MqttCommands.h"
#include "PositionController.h"
#include "PublishRate.h"
#include "RemoteStop.h"
#include "RobotBelief.h"
#include "RobotRecord.h"
#include "StatusScreen.h"
#include "TrackingWatchdog.h"
#include "WaypointsMessage.h"

namespace mqtt_bridge {
namespace {

using mqtt_text::ArenaState;

// Robot states waiting for the client's thread, which makes their text; 100 robots at
// 30 a second fill it in a second and a half.
const std::size_t kStateQueue = 4096;
// Commands waiting for the main loop; beyond this a flood is dropped (a stop among
// the dropped still latches).
const std::size_t kCommandQueue = 256;
// The alerts are compared with the last ones at most this often [ms], as the
// screen redraws.
const ULONGLONG kAlertPeriodMs = 100;
// Longest wait at the end for the queued messages to go out [ms].
const int kCloseWaitMs = 1000;

struct Bridge {
  explicit Bridge(const Config& c)
      : config(c), topics(c.arena), states(kStateQueue), inbound(kCommandQueue), rate(c.rateHz) {}
  Config config;
  mqtt_text::Topics topics;
  BoundedQueue<mqtt_text::RobotState> states;
  BoundedQueue<mqtt_commands::Inbound> inbound;
  std::atomic<bool> stopLost{false};
  PublishRate rate;
  ArenaState asked = ArenaState::Starting;
  ArenaState published = ArenaState::Starting;
  bool quit = false;
  bool spaceRefused = false;
  std::map<std::string, std::string> activeAlerts;  // key -> the text it appeared with
  bool alertsChecked = false;
  ULONGLONG lastAlerts64 = 0;
  std::vector<StatusAlert> alerts;
  std::vector<std::string> notes;
  MqttClient client;  // last: its thread stops before what its callback uses goes
};

std::unique_ptr<Bridge> bridge;

std::string nowIso() {
  SYSTEMTIME t{};
  updateTime(&t, nullptr, nullptr);
  return mqtt_text::isoTime(t);
}

ArenaState effectiveState(const Bridge& b) {
  if (b.asked == ArenaState::Ended) return ArenaState::Ended;
  return remote_stop::latched() ? ArenaState::Stopped : b.asked;
}

void publishStatus(Bridge& b, ArenaState state) {
  b.published = state;
  MqttMessage msg{b.topics.status,
                  mqtt_text::statusJson(state, b.config.addresses, b.config.version, nowIso()), 1, true};
  b.client.setBirth(msg);
  b.client.publish(std::move(msg));
}

void applyCommands(Bridge& b) {
  if (b.stopLost.exchange(false)) remote_stop::latch();
  const mqtt_commands::Rules rules{&b.topics, b.config.image, b.config.fleetProgress};
  for (const mqtt_commands::Inbound& in : b.inbound.takeAll()) {
    mqtt_commands::Outcome out = mqtt_commands::apply(rules, in);
    if (out.resumed) b.spaceRefused = false;
    if (out.quit) b.quit = true;
    if (!out.answer.topic.empty()) b.client.publish(std::move(out.answer));
  }
}

// The main loop only copies each robot's state into the queue; the client's thread
// makes the text (start's produce).
void publishRobots(Bridge& b, unsigned int numRobots, ULONGLONG now64, const SYSTEMTIME& time) {
  // Until the first control cycle with data no robot has a believed centre.
  if (currTime64 == 0) return;
  const bool stopped = remote_stop::latched();
  bool wake = false;
  for (unsigned int i = 0; i < numRobots && i < static_cast<unsigned int>(kMaxRobots); ++i) {
    if (!b.rate.due(robotRecord(i).publish, now64)) continue;
    const RobotBelief belief = describeRobot(i, now64);
    mqtt_text::RobotState r;
    r.address = belief.address;
    r.time = time;
    r.frame = belief.frame;
    r.xPx = belief.xPx;
    r.yPx = belief.yPx;
    r.headingDeg = belief.headingDeg;
    r.state = stopped ? "stopped" : robotStateName(belief.state);
    r.target = belief.target;
    r.targetXPx = belief.targetXPx;
    r.targetYPx = belief.targetYPx;
    r.distPx = belief.distPx;
    r.left = belief.left;
    r.right = belief.right;
    r.battery = batteryLevel[i];
    r.ageS = static_cast<double>(msSinceRobotSeen(i, now64)) / 1000.0;
    bool wasEmpty = false;
    if (b.states.push(r, &wasEmpty) && wasEmpty) wake = true;
  }
  // One wake for the pass: the client's thread takes them all.
  if (wake) b.client.wake();
}

std::string stopLine(const Bridge& b) {
  return "Stopped over MQTT (" + b.topics.stop + "): every robot's wheels held at 0 until " + b.topics.resume +
         "; q quits";
}

// Each alert line published once as it appears (active) and once as it clears, with
// the text it appeared with.
void publishAlerts(Bridge& b, unsigned int numRobots, ULONGLONG now64, const SYSTEMTIME& utc) {
  if (b.alertsChecked && elapsedMilliseconds(b.lastAlerts64, now64) < kAlertPeriodMs) return;
  const std::string time = mqtt_text::isoTime(utc);
  b.alertsChecked = true;
  b.lastAlerts64 = now64;
  statusAlerts(numRobots, now64, &b.alerts);
  if (remote_stop::latched()) b.alerts.push_back(StatusAlert{"mqtt_stop", stopLine(b)});
  std::map<std::string, std::string> now;
  for (const StatusAlert& a : b.alerts) now.emplace(a.key, a.text);
  for (const auto& [key, text] : b.activeAlerts) {
    if (now.count(key) == 0) b.client.publish(MqttMessage{b.topics.alerts, mqtt_text::alertJson(time, text, false), 1, false});
  }
  for (auto& [key, text] : now) {
    const auto was = b.activeAlerts.find(key);
    if (was != b.activeAlerts.end()) {
      text = was->second;
    } else {
      b.client.publish(MqttMessage{b.topics.alerts, mqtt_text::alertJson(time, text, true), 1, false});
    }
  }
  b.activeAlerts.swap(now);
}

void setNotes(Bridge& b) {
  b.notes.clear();
  if (!b.client.connected()) {
    b.notes.push_back("MQTT: not connected to " + b.config.host + ":" + std::to_string(b.config.port) + ", retrying");
  }
  const std::uint64_t dropped = b.client.dropped() + b.states.dropped();
  if (dropped != 0) b.notes.push_back("MQTT: " + std::to_string(dropped) + " messages dropped (the send queue was full)");
  if (remote_stop::latched()) {
    b.notes.push_back(stopLine(b));
    if (b.spaceRefused) b.notes.push_back("Space bar refused: the robots are stopped over MQTT; resume them first");
  }
  setStatusScreenNotes(b.notes);
}

std::string clientId(const std::string& arena) {
  std::random_device random;
  return "positioncontrol-" + arena + "-" + std::to_string(random() % 1000000U);
}

}  // namespace

bool built() { return MqttClient::built(); }

bool start(const Config& config, std::string* error) {
  auto b = std::make_unique<Bridge>(config);
  MqttSettings s;
  s.host = config.host;
  s.port = config.port;
  s.clientId = clientId(config.arena);
  s.user = config.user;
  s.password = config.password;
  s.caFile = config.caFile;
  s.will = MqttMessage{b->topics.status, mqtt_text::offlineJson(), 1, true};
  if (config.commands) {
    s.subscriptions = {b->topics.stop, b->topics.resume, b->topics.quit, b->topics.waypointsFilter};
  }
  s.maxPayload = kMaxWaypointsPayload;
  Bridge* raw = b.get();
  s.produce = [raw](std::deque<MqttMessage>* batch) {
    for (const mqtt_text::RobotState& r : raw->states.takeAll()) {
      batch->push_back(MqttMessage{raw->topics.robotState(r.address), mqtt_text::robotStateJson(r), 0, false});
    }
  };
  const auto onMessage = [raw](const std::string& topic, const std::string& payload, bool tooLarge) {
    if (!raw->inbound.push(mqtt_commands::Inbound{topic, payload, tooLarge}) && topic == raw->topics.stop) raw->stopLost = true;
    input_wait::wake();
  };
  // The status is the first message of every connection.
  b->client.setBirth(MqttMessage{b->topics.status,
                                 mqtt_text::statusJson(ArenaState::Starting, config.addresses, config.version, nowIso()),
                                 1, true});
  if (!b->client.start(s, onMessage, error)) return false;
  bridge = std::move(b);
  setNotes(*bridge);
  return true;
}

bool running() { return bridge != nullptr; }

void setState(ArenaState state) {
  if (!bridge) return;
  bridge->asked = state;
  const ArenaState now = effectiveState(*bridge);
  if (now != bridge->published) publishStatus(*bridge, now);
}

void exec(unsigned int numRobots, ULONGLONG now64) {
  if (!bridge) return;
  Bridge& b = *bridge;
  applyCommands(b);
  const ArenaState state = effectiveState(b);
  if (state != b.published) publishStatus(b, state);
  SYSTEMTIME utc{};
  updateTime(&utc, nullptr, nullptr);
  publishRobots(b, numRobots, now64, utc);
  publishAlerts(b, numRobots, now64, utc);
  setNotes(b);
}

bool quitRequested() { return bridge && bridge->quit; }

bool refuseSpaceBar() {
  if (!bridge || !remote_stop::latched()) return false;
  bridge->spaceRefused = true;
  setNotes(*bridge);
  return true;
}

void close() {
  if (!bridge) return;
  bridge->asked = ArenaState::Ended;
  publishStatus(*bridge, ArenaState::Ended);
  bridge->client.close(kCloseWaitMs);
  bridge.reset();
  setStatusScreenNotes({});
}

}  // namespace mqtt_bridge
