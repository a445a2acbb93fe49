#include "MqttBridge.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <random>

#include "BoundedQueue.h"
#include "BoundedRing.h"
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
// Robot states the client's thread takes from the queue at a time.
const std::size_t kStateChunk = 64;
// Longest wait at the end for the queued messages to go out [ms].
const int kCloseWaitMs = 1000;

struct Bridge {
  explicit Bridge(const Config& c)
      : config(c), topics(c.arena), states(kStateQueue), inbound(kCommandQueue), rate(c.rateHz) {}
  Config config;
  mqtt_text::Topics topics;
  BoundedRing<mqtt_text::RobotState> states;
  BoundedQueue<mqtt_commands::Inbound> inbound;
  std::atomic<bool> inboundWaiting{false};
  std::atomic<bool> stopLost{false};
  PublishRate rate;
  // No robot is due before this [100-ns ticks], once robotsStarted.
  bool robotsStarted = false;
  ULONGLONG nextDue64 = 0;
  // The pass's robot states, copied into the queue in one go.
  mqtt_text::RobotState batch[kMaxRobots];
  ArenaState asked = ArenaState::Starting;
  ArenaState published = ArenaState::Starting;
  bool quit = false;
  bool spaceRefused = false;
  std::map<std::string, std::string> activeAlerts;  // key -> the text it appeared with
  // What the alerts were last compared at: the screen's alert lines and the stop.
  bool alertsChecked = false;
  unsigned long alertLinesVersion = 0;
  bool alertsStopLatched = false;
  std::vector<StatusAlert> alerts;
  // What the screen's MQTT lines were last made from.
  struct NotesFrom {
    bool connected;
    std::uint64_t dropped;
    bool latched;
    bool spaceRefused;
    bool operator==(const NotesFrom& o) const {
      return connected == o.connected && dropped == o.dropped && latched == o.latched && spaceRefused == o.spaceRefused;
    }
  };
  bool notesSet = false;
  NotesFrom notesFrom{};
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
  if (!b.inboundWaiting.exchange(false)) return;
  if (b.stopLost.exchange(false)) remote_stop::latch();
  const mqtt_commands::Rules rules{&b.topics, b.config.image, b.config.fleetProgress};
  for (const mqtt_commands::Inbound& in : b.inbound.takeAll()) {
    mqtt_commands::Outcome out = mqtt_commands::apply(rules, in);
    if (out.resumed) b.spaceRefused = false;
    if (out.quit) b.quit = true;
    if (!out.answer.topic.empty()) b.client.publish(std::move(out.answer));
  }
}

// The main loop only copies each due robot's state into the queue, in one go for
// the pass; the client's thread takes them from there and makes the text (start's
// produce). Passes before the next robot is due do nothing.
void publishRobots(Bridge& b, unsigned int numRobots, ULONGLONG now64) {
  // Until the first control cycle with data no robot has a believed centre.
  if (currTime64 == 0) return;
  if (b.robotsStarted && now64 < b.nextDue64) return;
  SYSTEMTIME time{};
  updateTime(&time, nullptr, nullptr);
  const bool stopped = remote_stop::latched();
  std::size_t n = 0;
  ULONGLONG nextDue64 = ~0ULL;
  for (unsigned int i = 0; i < numRobots && i < static_cast<unsigned int>(kMaxRobots); ++i) {
    PublishSlot& slot = robotRecord(i).publish;
    const bool due = b.rate.due(slot, now64);
    if (slot.next64 < nextDue64) nextDue64 = slot.next64;
    if (!due) continue;
    const RobotBelief belief = describeRobot(i, now64);
    mqtt_text::RobotState& r = b.batch[n++];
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
  }
  b.robotsStarted = true;
  b.nextDue64 = nextDue64;
  // Not woken for them: the client's thread looks every half period (start).
  if (n != 0) b.states.push(b.batch, n);
}

std::string stopLine(const Bridge& b) {
  return "Stopped over MQTT (" + b.topics.stop + "): every robot's wheels held at 0 until " + b.topics.resume +
         "; q quits";
}

// Each alert line published once as it appears (active) and once as it clears, with
// the text it appeared with. Compared only when the screen's alert lines or the stop
// changed.
void publishAlerts(Bridge& b, unsigned int numRobots, ULONGLONG now64) {
  const unsigned long version = statusAlertLinesVersion();
  const bool latched = remote_stop::latched();
  if (b.alertsChecked && version == b.alertLinesVersion && latched == b.alertsStopLatched) return;
  b.alertsChecked = true;
  b.alertLinesVersion = version;
  b.alertsStopLatched = latched;
  const std::string time = nowIso();
  statusAlerts(numRobots, now64, &b.alerts);
  if (latched) b.alerts.push_back(StatusAlert{"mqtt_stop", stopLine(b)});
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
  const bool connected = b.client.connected();
  const std::uint64_t dropped = b.client.dropped() + b.states.dropped();
  const Bridge::NotesFrom from{connected, dropped, remote_stop::latched(), b.spaceRefused};
  if (b.notesSet && from == b.notesFrom) return;
  b.notesSet = true;
  b.notesFrom = from;
  b.notes.clear();
  if (!connected) {
    b.notes.push_back("MQTT: not connected to " + b.config.host + ":" + std::to_string(b.config.port) + ", retrying");
  }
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
  // A state goes out within half a period of being made; waking the client's thread
  // for each pass's states cost the main loop more than making them.
  s.producePeriodMs = 500 / (config.rateHz > 0 ? config.rateHz : 1);
  Bridge* raw = b.get();
  s.produce = [raw](std::deque<MqttMessage>* batch) {
    mqtt_text::RobotState chunk[kStateChunk];
    while (const std::size_t n = raw->states.take(chunk, kStateChunk)) {
      for (std::size_t k = 0; k < n; ++k) {
        batch->push_back(MqttMessage{raw->topics.robotState(chunk[k].address), mqtt_text::robotStateJson(chunk[k]), 0,
                                     false});
      }
    }
  };
  const auto onMessage = [raw](const std::string& topic, const std::string& payload, bool tooLarge) {
    if (!raw->inbound.push(mqtt_commands::Inbound{topic, payload, tooLarge}) && topic == raw->topics.stop) raw->stopLost = true;
    raw->inboundWaiting = true;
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
  publishRobots(b, numRobots, now64);
  publishAlerts(b, numRobots, now64);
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
