#include "KeySource.h"
#include "StartupFixture.h"
#include "TrackerConnect.h"

namespace {

// Worked example: a 20 px diameter gives 4.5 / 20 = 0.225 cm/px, a 10 px radius,
// a high speed threshold of 100 / 0.225 = 444.444444 px and a speed factor of
// (50 - 20) / 444.444444 = 0.0675.
TEST_F(StartupTest, StartIdentifiesCalibratesAndConvertsTheThresholds) {
  oneSpinningRobot();
  int typed[1] = {3456};

  int result = -1;
  const std::string out = captureStdout([&] { result = startPositionController(typed, 1); });

  ASSERT_EQ(result, 0) << out;
  EXPECT_EQ(transport.opens, 1);
  EXPECT_EQ(transport.lastIp, "127.0.0.1");
  EXPECT_EQ(transport.lastPort, 3000);
  EXPECT_NE(out.find("pixel to cm factor = 0.225000\n"
                     "radius=10.000000\n"
                     "low speed thr=0.000000\n"
                     "high speed thr=444.444444\n"
                     "speed factor = 0.067500\n"),
            std::string::npos)
      << out;
  EXPECT_DOUBLE_EQ(pixelToCm, 0.225);
  EXPECT_DOUBLE_EQ(trackingClient.radiusPixels, 10.0);
  EXPECT_EQ(trackingClient.numOfParticles, 1u);
  EXPECT_EQ(lowSpeedThr, 0.0);
  EXPECT_DOUBLE_EQ(highSpeedThr, 100.0 / 0.225);
  EXPECT_NEAR(speedFactor, 0.0675, 1e-12);
  EXPECT_EQ(numRobotsToControl, 1u);
  EXPECT_EQ(initAddress[0], 3456);
  EXPECT_EQ(robotAddress[0], 3456);
  EXPECT_EQ(patternIndex[0], 0);
  EXPECT_EQ(targetReached[0], 0);
  EXPECT_EQ(targetX[0], 225);
  EXPECT_EQ(targetY[0], 175);
  // The three timers start now, in whole milliseconds of 100-ns ticks.
  EXPECT_EQ(nextStepTime64, controlFreqUpdateTime64);
  EXPECT_EQ(changePatternTime64, controlFreqUpdateTime64);
  EXPECT_EQ(nextStepTime64, clock.intervalTicks());
}

TEST_F(StartupTest, StartRefusesAnUnreachableTrackingServerAndTooManyRobots) {
  transport.setOpenResult(-1);
  int typed[1] = {3456};
  // Failures are errors: standard error, away from the status screen. The wait's
  // counting line (the default 10 s, in fake time) is the screen's.
  testing::internal::CaptureStderr();
  const std::string waited = captureStdout([&] { EXPECT_EQ(startPositionController(typed, 1), 1); });
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(waited.find("(9 s) ... q quits"), std::string::npos) << waited;
  EXPECT_NE(out.find("127.0.0.1 port 3000"), std::string::npos) << out;
  EXPECT_NE(out.find("arena-sim"), std::string::npos) << out;
  EXPECT_TRUE(fake_radio::calls().empty());

  transport.setOpenResult(0);
  static int many[kMaxRobots + 1];
  for (int i = 0; i <= kMaxRobots; ++i) many[i] = 1000 + i;
  testing::internal::CaptureStderr();
  EXPECT_EQ(startPositionController(many, kMaxRobots + 1), 1);
  out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("1 to 100"), std::string::npos) << out;
  EXPECT_EQ(numRobotsToControl, 0u);
  EXPECT_TRUE(fake_radio::calls().empty());
}

// The robot is lost from view just while calibration spins it: no diameter, so start
// identifies and calibrates again instead of running with an undefined scale.
TEST_F(StartupTest, StartRepeatsIdentificationAndCalibrationWhenCalibrationSawNoSweep) {
  oneSpinningRobot();
  arena.silentFromMs = 2400;  // from the last settle of identification (about 2.5 s)
  arena.silentUntilMs = 5000;  // to the end of calibration (2.5 s more)
  int typed[1] = {3456};

  int result = -1;
  const std::string out = captureStdout([&] { result = startPositionController(typed, 1); });

  ASSERT_EQ(result, 0) << out;
  EXPECT_NE(out.find("identifying it again"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(pixelToCm, 0.225);
  EXPECT_DOUBLE_EQ(highSpeedThr, 100.0 / 0.225);  // converted once only
  EXPECT_EQ(fake_radio::callsStartingWith("setRobotAddresses(").size(), 2u);
}

// With more robots than corners every robot gets a slot of its own: five robots,
// two slots a side (corner, then midpoint), spread over the eight slots, each robot
// toward the one of least total distance from the row they stand in (x 90 .. 490 at
// y 250, across the middle of the rectangle); arrival within 30 px.
TEST_F(StartupTest, FiveRobotsStartTowardSlotsOfTheirOwn) {
  int typed[5] = {3456, 3457, 3458, 3459, 3460};
  for (int i = 0; i < 5; ++i) {
    arena.particles.push_back({i, typed[i], circlePath(100.0 + 100.0 * i, 250, 10), {{90.0 + 100.0 * i, 250}}});
  }
  arena.attach(transport, clock);

  int result = -1;
  const std::string out = captureStdout([&] { result = startPositionController(typed, 5); });

  ASSERT_EQ(result, 0) << out;
  EXPECT_EQ(trackingClient.numOfParticles, 5u);
  EXPECT_EQ(numTargetPoints, 8u);
  EXPECT_DOUBLE_EQ(targetDistThr, 30.0);
  const struct {
    int slot, x, y;
  } start[5] = {{0, 225, 175}, {6, 225, 325}, {1, 325, 175}, {3, 425, 250}, {4, 425, 325}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(robotAddress[i], typed[i]);
    EXPECT_EQ(patternIndex[i], start[i].slot);
    EXPECT_EQ(targetX[i], start[i].x);
    EXPECT_EQ(targetY[i], start[i].y);
    EXPECT_EQ(targetReached[i], 0);
  }
}

TEST_F(StartupTest, StopOnlyClosesTheTrackingConnection) {
  stopPositionController();
  EXPECT_EQ(transport.closes, 1);
  EXPECT_TRUE(fake_radio::calls().empty());
}

// A server that accepts 3 s after start is waited for, the seconds counted on one
// line; one that never does ends the wait with the options to check; 0 s is one try.
TEST_F(StartupTest, TheTrackingServerIsWaitedForUpToTheTrackerWait) {
  const std::int64_t t0 = clock.nowMs();
  transport.refuseOpens(15);  // 200 ms apart: accepted at 3 s
  std::string out = captureStdout([&] { EXPECT_EQ(connectTrackingServer(10), 0); });
  EXPECT_EQ(clock.nowMs() - t0, 3000);
  EXPECT_EQ(transport.opens, 16);
  for (const char* line : {"\rWaiting for the tracking server at 127.0.0.1 port 3000 (0 s) ... q quits",
                           "(2 s) ... q quits", "\nConnected to the tracking server.\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in " << out;
  }
  EXPECT_EQ(out.find("(3 s)"), std::string::npos) << out;

  const struct {
    int waitS;
    std::int64_t waitedMs;
    const char* says;
  } refused[] = {{2, 2000, "127.0.0.1 port 3000 after waiting 2 s"}, {0, 0, "and --tracker-wait SECONDS"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.waitS);
    transport.refuseOpens(1000000);
    const std::int64_t from = clock.nowMs();
    testing::internal::CaptureStderr();
    out = captureStdout([&] { EXPECT_EQ(connectTrackingServer(c.waitS), 1); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(clock.nowMs() - from, c.waitedMs);
    EXPECT_EQ(out.find("Waiting") != std::string::npos, c.waitS > 0) << out;
    for (const char* word : {c.says, "--tracker-host", "--tracker-port", "arena-sim"}) {
      EXPECT_NE(err.find(word), std::string::npos) << word << " in " << err;
    }
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
  EXPECT_TRUE(fake_radio::calls().empty());
}

TEST_F(StartupTest, QEndsTheWaitForTheTrackingServer) {
  // q held from the start, through the key seam (a console's keys are not a pipe).
  key_source::setKeySampleSource([](char key) -> unsigned char { return key == 'q' ? 1 : 0; });
  transport.refuseOpens(1000000);
  testing::internal::CaptureStderr();
  captureStdout([&] { EXPECT_EQ(connectTrackingServer(600), 1); });
  key_source::setKeySampleSource({});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Stopped waiting for the tracking server"), std::string::npos);
  EXPECT_LT(transport.opens, 3);
}

}  // namespace
