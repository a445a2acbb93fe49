// How fast the simulated radio library serves its robots: command datagrams per
// second per robot as counted by a real endpoint on loopback, and how long
// waitForUpdate blocks after a command. Each run uses a fresh link on a free port.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "RadioEndpoint.h"
#include "RobotRadio.h"

namespace {

class CountingWorld : public sim::RobotWorld {
 public:
  bool hasRobot(int address) const override { return address >= 1 && address <= 100; }
  void applyCommands(int address, const sim::RobotCommands&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_[address];
  }
  sim::RobotSensors readSensors(int) const override { return {}; }
  std::map<int, long> counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, long> count_;
};

// An endpoint on a kernel-chosen port, answered from its own thread, with the
// library pointed at it and serving robots 1 .. n.
class Link {
 public:
  explicit Link(int robots) : endpoint_(world_, options()) {
    std::string error;
    if (!endpoint_.open(&error)) std::abort();
    setenv("ARENA_SIM_RADIO_PORT", std::to_string(endpoint_.port()).c_str(), 1);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd p{endpoint_.fd(), POLLIN, 0};
        if (poll(&p, 1, 5) > 0) endpoint_.handleReadable();
      }
    });
    for (int i = 0; i < robots; ++i) addresses_[i] = i + 1;
    startCommunication(addresses_, robots);
  }
  ~Link() {
    stopCommunication();
    stop_.store(true);
    thread_.join();
  }
  CountingWorld& world() { return world_; }

 private:
  static sim::RadioEndpointOptions options() {
    sim::RadioEndpointOptions o;
    o.port = 0;
    return o;
  }
  CountingWorld world_;
  sim::RadioEndpoint endpoint_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int addresses_[100] = {};
};

void BM_UpdatesPerSecondPerRobot(benchmark::State& state) {
  const int robots = static_cast<int>(state.range(0));
  Link link(robots);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // settle
  double minHz = 0, maxHz = 0;
  for (auto _ : state) {
    const auto before = link.world().counts();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto after = link.world().counts();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    minHz = 1e12;
    maxHz = 0;
    for (int a = 1; a <= robots; ++a) {
      const auto b = before.find(a);
      const auto e = after.find(a);
      const long n = (e == after.end() ? 0 : e->second) - (b == before.end() ? 0 : b->second);
      const double hz = static_cast<double>(n) / seconds;
      minHz = std::min(minHz, hz);
      maxHz = std::max(maxHz, hz);
    }
  }
  state.counters["per_robot_hz_min"] = minHz;
  state.counters["per_robot_hz_max"] = maxHz;
}
BENCHMARK(BM_UpdatesPerSecondPerRobot)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One wheel command then the wait the program does after it. Back to back, each
// wait starts just after the cycle that sent the previous command, so it lasts one
// full cycle: the worst case a controller sees, against half a period on average
// for a command given at a random moment.
void BM_WaitForUpdateAfterCommand(benchmark::State& state) {
  const int robots = static_cast<int>(state.range(0));
  Link link(robots);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  signed char speed = 0;
  long timeouts = 0;
  for (auto _ : state) {
    speed = static_cast<signed char>(speed == 20 ? -20 : 20);
    setLeftSpeed(1, speed);
    timeouts += waitForUpdate(1, 100000);
  }
  state.counters["timeouts"] = static_cast<double>(timeouts);
}
BENCHMARK(BM_WaitForUpdateAfterCommand)->Arg(1)->Arg(4)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
