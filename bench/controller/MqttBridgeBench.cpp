// What publishing on a broker costs the main loop: the bridge's part of one pass for
// 100 robots at 10 states a second each, the passes 1/rate apart in pass time. The
// client points at a port where nothing listens, so its thread takes each state off
// the queue and drops it; the main loop's side is the same as when connected.
#include <benchmark/benchmark.h>

#include "MqttBridge.h"
#include "PositionController.h"
#include "Utility.h"

namespace {

const unsigned int kRobots = 100;

void BM_MqttBridgePass(benchmark::State& state) {
  const auto passesPerSecond = static_cast<ULONGLONG>(state.range(0));
  numRobotsToControl = kRobots;
  mqtt_bridge::Config config;
  config.host = "127.0.0.1";
  config.port = 9;
  config.rateHz = 10;
  for (unsigned int i = 0; i < kRobots; ++i) {
    robotAddress[i] = 3456 + static_cast<int>(i);
    config.addresses.push_back(robotAddress[i]);
  }
  std::string error;
  if (!mqtt_bridge::start(config, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  currTime64 = now64;
  for (auto _ : state) {
    now64 += kTicksPerSecond / passesPerSecond;
    mqtt_bridge::exec(kRobots, now64);
  }
  mqtt_bridge::close();
  numRobotsToControl = 0;
  // Per robot state published: 1,000 a second over passesPerSecond passes.
  state.counters["states_per_pass"] = 1000.0 / static_cast<double>(passesPerSecond);
}
BENCHMARK(BM_MqttBridgePass)->Arg(30)->Arg(300);

}  // namespace
BENCHMARK_MAIN();
