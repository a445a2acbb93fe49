// How fast the simulated radio library serves its robots: command datagrams per
// second per robot as counted by a real endpoint on loopback, and how long
// waitForUpdate blocks after a command until the endpoint's reply acknowledges it.
// Each run uses a fresh link on a free port.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MonotonicClock.h"
#include "RadioEndpoint.h"
#include "RobotRadio.h"

namespace {

// Seconds since `startNs` on the link's clock, the one the library itself reads.
double secondsSince(std::int64_t startNs) {
  return static_cast<double>(sim_radio::monotonicNowNs() - startNs) * 1e-9;
}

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
// library pointed at it and serving robots 1 .. n. `lossPercent` of the datagrams
// are dropped each way, as arena-sim's loss option does.
class Link {
 public:
  explicit Link(int robots, int lossPercent = 0) : endpoint_(world_, options(lossPercent)) {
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
  static sim::RadioEndpointOptions options(int lossPercent) {
    sim::RadioEndpointOptions o;
    o.port = 0;
    o.lossProbability = lossPercent / 100.0;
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
    const std::int64_t t0 = sim_radio::monotonicNowNs();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto after = link.world().counts();
    const double seconds = secondsSince(t0);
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

// Median, 99th percentile and longest of the waits [ms], as counters.
void reportWaits(benchmark::State& state, std::vector<double> ms, long timeouts) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    return ms.empty() ? 0.0 : ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
  state.counters["timeouts"] = static_cast<double>(timeouts);
}

// One wheel command then the wait the program does after it. Back to back, each
// wait starts just after the cycle that ended the previous one, so it is the worst
// case a controller sees, against the random-moment figure below for a command
// given at an arbitrary time.
void BM_WaitForUpdateAfterCommand(benchmark::State& state) {
  const int robots = static_cast<int>(state.range(0));
  Link link(robots);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  signed char speed = 0;
  long timeouts = 0;
  std::vector<double> waits;
  for (auto _ : state) {
    speed = static_cast<signed char>(speed == 20 ? -20 : 20);
    const std::int64_t t0 = sim_radio::monotonicNowNs();
    setLeftSpeed(1, speed);
    timeouts += waitForUpdate(1, 100000);
    waits.push_back(secondsSince(t0) * 1000.0);
  }
  reportWaits(state, std::move(waits), timeouts);
}
BENCHMARK(BM_WaitForUpdateAfterCommand)->Arg(1)->Arg(4)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same wait for a command given at a random moment of the update cycle (a
// uniform pause of 0 .. 8 ms before it, not timed), as the controller's commands
// fall relative to the library's cycle. The second argument drops that percentage
// of the datagrams each way, so a wait covers the resends after a loss.
void BM_WaitForUpdateAtRandomMoment(benchmark::State& state) {
  const int robots = static_cast<int>(state.range(0));
  Link link(robots, static_cast<int>(state.range(1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pauseUs(0, 8000);
  signed char speed = 0;
  long timeouts = 0;
  std::vector<double> waits;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
    speed = static_cast<signed char>(speed == 20 ? -20 : 20);
    const std::int64_t t0 = sim_radio::monotonicNowNs();
    setLeftSpeed(1, speed);
    timeouts += waitForUpdate(1, 100000);
    const double seconds = secondsSince(t0);
    state.SetIterationTime(seconds);
    waits.push_back(seconds * 1000.0);
  }
  reportWaits(state, std::move(waits), timeouts);
}
BENCHMARK(BM_WaitForUpdateAtRandomMoment)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 20})
    ->ArgNames({"robots", "loss_pct"})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The calls that must not wait, which the tests check only for their results: the
// non-blocking query while a new command is on its way, and waitForUpdate on a link
// already stopped (its 100 ms bound is not waited out).
void BM_LastConfirmationQuery(benchmark::State& state) {
  Link link(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  signed char speed = 0;
  unsigned int sinceMs = 0;
  for (auto _ : state) {
    speed = static_cast<signed char>(speed == 20 ? -20 : 20);
    setLeftSpeed(1, speed);
    benchmark::DoNotOptimize(getLastConfirmation(1, &sinceMs));
  }
}
BENCHMARK(BM_LastConfirmationQuery)->Unit(benchmark::kMicrosecond);

void BM_WaitForUpdateOnAStoppedLink(benchmark::State& state) {
  { Link link(1); }
  for (auto _ : state) {
    setLeftSpeed(1, 5);
    benchmark::DoNotOptimize(waitForUpdate(1, 100000));
  }
}
BENCHMARK(BM_WaitForUpdateOnAStoppedLink)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
