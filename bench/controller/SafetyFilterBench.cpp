// Cost of the safety filter alone, per frame: N robots spread over the arena as they
// drive a path (pairs close to each other, the rest far apart), all with forward
// commands, filtered in place; OnCourse the ring is the course they follow round, so
// the filter also orders them along it. The commands are restored before every
// frame so each one does the same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "SafetyFilter.h"

namespace {

void filterFrames(benchmark::State& state, bool onCourse) {
  const unsigned int n = static_cast<unsigned int>(state.range(0));
  std::vector<SafetyRobot> start(n);
  for (unsigned int i = 0; i < n; ++i) {
    // Pairs of robots 30 px apart on a ring, facing along it.
    const double a = 2.0 * 3.141592653589793 * (i / 2) / ((n + 1) / 2);
    start[i].x = 320.0 + 150.0 * std::cos(a) + (i % 2) * 30.0;
    start[i].y = 240.0 + 150.0 * std::sin(a);
    start[i].heading = std::fmod(a * 180.0 / 3.141592653589793 + 90.0, 360.0);
    start[i].goalHeading = start[i].heading;
    start[i].centreSdPx = 1.5;
    start[i].wantsToMove = true;
    start[i].left = 40;
    start[i].right = 42;
    if (onCourse) start[i].alongPx = 150.0 * a;
  }
  SafetyFrame frame;
  frame.robotDiameterPx = 20.0;
  frame.pxPerSPerUnit = 1.11;
  frame.delayS = 0.15;
  frame.arenaWidthPx = 640.0;  // the arena's walls too
  frame.arenaHeightPx = 480.0;
  if (onCourse) frame.courseLengthPx = 2.0 * 3.141592653589793 * 150.0;
  std::vector<SafetyRobot> robots = start;
  for (auto _ : state) {
    for (unsigned int i = 0; i < n; ++i) {
      robots[i].left = start[i].left;
      robots[i].right = start[i].right;
    }
    applySafetyFilter(robots.data(), n, frame);
    benchmark::DoNotOptimize(robots.data());
  }
}
void BM_SafetyFilter(benchmark::State& state) { filterFrames(state, false); }
void BM_SafetyFilterOnCourse(benchmark::State& state) { filterFrames(state, true); }
BENCHMARK(BM_SafetyFilter)->Arg(10)->Arg(100);
BENCHMARK(BM_SafetyFilterOnCourse)->Arg(10)->Arg(100);

}  // namespace
