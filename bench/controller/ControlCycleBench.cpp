#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "NetworkConnection.h"
#include "PositionController.h"

namespace {

// Always returns the same chunk: one frame of the tracking server with particle 0
// moving 6 px each frame around a circle of corners, so the heading keeps updating.
class ReplayTransport : public TrackingTransport {
 public:
  signed char open(int, const char*) override { return 0; }
  int receive(char* buffer, int maxLen) override {
    static const char* const kFrames[] = {
        "$FRAMENUMBER,1\r\n$PARTICLE,0,100.00,175.00\r\n",
        "$FRAMENUMBER,2\r\n$PARTICLE,0,106.00,175.00\r\n",
        "$FRAMENUMBER,3\r\n$PARTICLE,0,106.00,181.00\r\n",
        "$FRAMENUMBER,4\r\n$PARTICLE,0,100.00,181.00\r\n",
    };
    const char* frame = kFrames[next_++ % 4];
    const int n = static_cast<int>(std::strlen(frame));
    const int len = n < maxLen ? n : maxLen;
    std::memcpy(buffer, frame, static_cast<std::size_t>(len));
    return len;
  }
  void close() override {}
  input_wait::NativeSocket nativeSocket() const override { return input_wait::kNoSocket; }

 private:
  unsigned next_ = 0;
};

void startOneRobot() {
  numRobotsToControl = 1;
  robotAddress[0] = 3456;
  speedFactor = 0.2;
  robotDiamPixels = 20;
  targetX[0] = 225;
  targetY[0] = 175;
  updateTime(&nextStepTime, &nextStepTimeF, &nextStepTime64);
  updateTime(&controlFreqUpdateTime, &controlFreqUpdateTimeF, &controlFreqUpdateTime64);
  updateTime(&changePatternTime, &changePatternTimeF, &changePatternTime64);
}

void BM_ControlCycleWithData(benchmark::State& state) {
  ReplayTransport transport;
  setTrackingTransport(&transport);
  startOneRobot();
  for (auto _ : state) {
    positionControlExec();
    benchmark::DoNotOptimize(lspeed[0]);
  }
  setTrackingTransport(nullptr);
}
BENCHMARK(BM_ControlCycleWithData);

// Sends standard output to /dev/null while it lives, so the screen text costs its
// formatting and write but does not mix with the benchmark's own report.
class StdoutToNull {
 public:
  StdoutToNull() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~StdoutToNull() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  StdoutToNull(const StdoutToNull&) = delete;
  StdoutToNull& operator=(const StdoutToNull&) = delete;

 private:
  int saved_;
};

// The main loop redraws after every cycle; most redraws see an unchanged screen.
void BM_StatusScreenUnchanged(benchmark::State& state) {
  StdoutToNull quiet;
  startOneRobot();
  invalidateStatusScreen();
  for (auto _ : state) printOnTerminal(0);
}
BENCHMARK(BM_StatusScreenUnchanged);

void BM_StatusScreenChanged(benchmark::State& state) {
  StdoutToNull quiet;
  startOneRobot();
  for (auto _ : state) {
    lspeed[0] = (lspeed[0] + 1) % 100;
    printOnTerminal(0);
  }
}
BENCHMARK(BM_StatusScreenChanged);

}  // namespace

BENCHMARK_MAIN();
