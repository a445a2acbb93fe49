// Cost of the pose filter per robot and frame: the pass's commands and odometry noted,
// the frame's light taken in and the pose predicted over the camera's delay (the
// argument, in ms), for a robot driving a steady curve at 30 frames a second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "PoseFilter.h"

namespace {

void BM_PoseFilterFrame(benchmark::State& state) {
  const double delayS = static_cast<double>(state.range(0)) / 1000.0;
  PoseFilterSettings settings;
  settings.lightOffsetPx = 10.0;
  settings.delayS = delayS;
  PoseFilter filter;
  filter.configure(settings);
  filter.restartHeading(0.0, 20.0);
  const double frameS = 1.0 / 30.0;
  const double turnRadPerS = 0.5;  // a 40 px circle at 20 px/s, as 38 and 42 units turn it
  double t = 0.0;
  long k = 0;
  for (auto _ : state) {
    const double th = turnRadPerS * (t - delayS);
    // A small deterministic wobble in place of camera noise.
    const double wobble = 0.7 * std::sin(1.7 * static_cast<double>(k));
    const double odometryDeg = turnRadPerS * (t - frameS) * 57.29577951308232;
    filter.noteCommands(t - frameS, 38, 42, static_cast<int>(odometryDeg) % 360);
    filter.observeLight(t, 320.0 + 40.0 * std::sin(th) - 10.0 * std::cos(th) + wobble,
                        240.0 - 40.0 * (1.0 - std::cos(th)) + 10.0 * std::sin(th) - wobble, 0.0);
    benchmark::DoNotOptimize(filter.predictTo(t));
    t += frameS;
    ++k;
  }
}
BENCHMARK(BM_PoseFilterFrame)->Arg(33)->Arg(167);

}  // namespace
