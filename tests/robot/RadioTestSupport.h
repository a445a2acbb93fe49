// Helpers for the radio link tests: a plain UDP socket standing in for arena-sim
// (or for a misbehaving peer), a small thread-safe robot world, an endpoint served
// by its own thread, and a bounded wait for conditions set by another thread.
// The simulator's tests use the port helpers and the endpoint thread as well.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MonotonicClock.h"
#include "RadioEndpoint.h"
#include "RobotWorld.h"

namespace radio_test {

// The tests time everything on the link's own clock (MonotonicClock.h), the one the
// library and the simulator read.

// Whole milliseconds since `startNs`, a sim_radio::monotonicNowNs() reading.
inline int msSince(std::int64_t startNs) {
  return static_cast<int>((sim_radio::monotonicNowNs() - startNs) / 1000000);
}

// Polls `condition` until it holds or `timeoutMs` has passed; true if it held.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = 2000) {
  const std::int64_t deadlineNs = sim_radio::monotonicNowNs() + std::int64_t{timeoutMs} * 1000000;
  while (sim_radio::monotonicNowNs() < deadlineNs) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// Points the radio library at this port for the rest of the test process.
void useRadioPort(std::uint16_t port);

// Takes the port back out again: the radio library is left on its default port.
void forgetRadioPort();

// A port on which nothing listens (bound once to learn a free one, then released).
std::uint16_t unusedUdpPort();

struct Datagram {
  std::vector<std::uint8_t> bytes;
  std::uint32_t peerAddress = 0;  // IPv4, host order
  std::uint16_t peerPort = 0;
};

// A raw UDP socket on 127.0.0.1 (port 0 = the kernel picks).
class UdpPeer {
 public:
  explicit UdpPeer(std::uint16_t port = 0);
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  std::uint16_t port() const { return port_; }
  // Waits up to timeoutMs for one datagram; false if none came.
  bool receive(Datagram* out, int timeoutMs);
  // True when a datagram is waiting.
  bool pending() const;
  void sendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes);
  void sendTo(std::uint16_t port, const std::uint8_t* data, std::size_t size);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class FakeWorld : public sim::RobotWorld {
 public:
  explicit FakeWorld(std::set<int> addresses) : addresses_(std::move(addresses)) {}
  bool hasRobot(int address) const override { return addresses_.count(address) != 0; }
  void applyCommands(int address, const sim::RobotCommands& commands) override {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_[address] = commands;
    ++applied_[address];
  }
  sim::RobotSensors readSensors(int address) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sensors_.find(address);
    return it == sensors_.end() ? sim::RobotSensors{} : it->second;
  }
  void setSensors(int address, const sim::RobotSensors& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    sensors_[address] = s;
  }
  sim::RobotCommands commands(int address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = commands_.find(address);
    return it == commands_.end() ? sim::RobotCommands{} : it->second;
  }
  int applied(int address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = applied_.find(address);
    return it == applied_.end() ? 0 : it->second;
  }

 private:
  std::set<int> addresses_;
  mutable std::mutex mutex_;
  std::map<int, sim::RobotCommands> commands_;
  std::map<int, int> applied_;
  std::map<int, sim::RobotSensors> sensors_;
};

// An endpoint answering on its own thread, the way arena-sim's loop would: each
// pass waits up to 5 ms for a datagram, handles it, then runs `eachPass` (if given)
// on that thread, e.g. to advance a model in real time.
class EndpointThread {
 public:
  EndpointThread(sim::RobotWorld& world, sim::RadioEndpointOptions options,
                 std::function<void()> eachPass = {});
  ~EndpointThread();
  bool opened() const { return opened_; }
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return endpoint_.port(); }
  // Stops the thread; the world it served is then safe to read.
  void stop();
  // Stops the thread; the stats are then safe to read.
  sim::RadioEndpoint::Stats stopAndStats();

 private:
  sim::RadioEndpoint endpoint_;
  std::function<void()> eachPass_;
  bool opened_ = false;
  std::string error_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace radio_test
