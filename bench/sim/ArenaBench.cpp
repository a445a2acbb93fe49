// CPU cost of one simulated second of the arena at 30 frames per second: model
// steps, camera, the frame's NMEA lines, verdict and picture bookkeeping, and (in
// the second case) the trace rows. The budget is 5 % of one core, 50 ms per
// simulated second, with 100 robots.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ArenaSession.h"

namespace {

void simulatedSecond(benchmark::State& state, bool withTrace) {
  sim::ArenaOptions o;
  o.robots = static_cast<int>(state.range(0));
  o.tracker.noiseSigmaPx = 0.5;
  sim::ArenaSession session(o);
  std::FILE* trace = withTrace ? std::tmpfile() : nullptr;
  if (trace) session.trace().attach(trace);
  // Every robot lit and driving a slow circle, half of them with avoidance on, so
  // contacts and sensor rays happen.
  for (std::size_t i = 0; i < session.model().robots().size(); ++i) {
    sim::RobotCommands c;
    c.left = 30;
    c.right = 40 + static_cast<int>(i % 7);
    c.red = 50;
    c.backIR = true;
    c.obstacleAvoidance = i % 2 == 0;
    session.model().applyCommands(session.model().robots()[i].address, c);
  }
  std::string lines;
  std::size_t bytes = 0;
  int frame = 0;
  for (auto _ : state) {
    for (int f = 0; f < 30; ++f) {
      ++frame;
      session.advanceTo(frame / 30.0);
      lines.clear();
      session.frame(&lines, nullptr);
      bytes += lines.size();
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["stream_bytes_per_s"] = benchmark::Counter(
      static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  session.trace().close();
  if (trace) std::fclose(trace);
}

void BM_SimulatedSecond(benchmark::State& state) { simulatedSecond(state, false); }
void BM_SimulatedSecondWithTrace(benchmark::State& state) { simulatedSecond(state, true); }

BENCHMARK(BM_SimulatedSecond)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulatedSecondWithTrace)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
