// The timed phases as steps of the program's loop: q typed during identification's
// spin or calibration's ends the phase at once with the robot stopped, instead of
// seconds later.
#include <functional>
#include <string>
#include <vector>

#include "KeySource.h"
#include "PhaseSteps.h"
#include "RemoteStop.h"
#include "RunState.h"
#include "StartupFixture.h"

namespace {

using fake_radio::calls;

class PhaseStepsTest : public StartupTest {
 protected:
  void TearDown() override {
    phase_steps::enable(false);
    phase_steps::setCommandHook({});
    remote_stop::reset();
    key_source::setKeySampleSource({});
    StartupTest::TearDown();
  }
};

TEST_F(PhaseStepsTest, QDuringAPhaseEndsItAtOnceWithTheRobotStopped) {
  struct Row {
    const char* name;
    std::function<bool()> run;  // true when the phase reported it was cut short
  } rows[] = {
      {"identification", [] { return identifyRobotParticles() == 1; }},
      {"calibration", [] { return computePixelToCmFactor() == 0.0; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    resetControllerState();
    fake_radio::reset();
    oneSpinningRobot();
    phase_steps::enable(true);
    // q is typed 1.25 s in, while the robot spins.
    const std::int64_t startMs = clock.nowMs();
    key_source::setKeySampleSource(
        [this, startMs](char key) -> unsigned char { return key == 'q' && clock.nowMs() - startMs >= 1250 ? 1 : 0; });
    ::testing::internal::CaptureStdout();
    const bool cutShort = row.run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(cutShort) << out;
    EXPECT_TRUE(run_state::abandoned());
    // Within a poll of the key, not at the phase's end (2.5 s and more).
    EXPECT_LT(clock.nowMs() - startMs, 1300);
    EXPECT_EQ(fake_radio::commandsOf(3456).left, 0);
    EXPECT_EQ(fake_radio::commandsOf(3456).right, 0);
    const std::vector<std::string> tail(calls().end() - 3, calls().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"setLeftSpeed(3456,0)", "setRightSpeed(3456,0)",
                                              "waitForUpdate(3456,100000)"}));
  }
}

// A stop from outside 1.25 s into the spin stops the robot at once and holds the
// identification until it is released at 4 s: no wheel command but 0 in between, and
// the spin cut short fails (start tries again). A quit from outside ends the phase.
TEST_F(PhaseStepsTest, AStopFromOutsideHoldsThePhaseWithTheRobotStopped) {
  oneSpinningRobot();
  phase_steps::enable(true);
  const std::int64_t startMs = clock.nowMs();
  std::size_t callsAtStop = 0;
  std::int64_t stoppedAtMs = -1;
  phase_steps::setCommandHook([&](ULONGLONG) {
    const std::int64_t t = clock.nowMs() - startMs;
    if (t >= 1250 && stoppedAtMs < 0) {
      stoppedAtMs = t;
      remote_stop::latch();
      callsAtStop = calls().size();
    }
    if (t >= 4000) remote_stop::release();
    return false;
  });
  ::testing::internal::CaptureStdout();
  identifyRobotParticles();
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(run_state::abandoned());
  ASSERT_GE(stoppedAtMs, 1250);
  EXPECT_LT(stoppedAtMs, 1300);
  EXPECT_GE(clock.nowMs() - startMs, 4000) << "held until released";
  ASSERT_GE(callsAtStop, 2u);
  EXPECT_EQ(std::vector<std::string>(calls().begin() + static_cast<long>(callsAtStop) - 2,
                                     calls().begin() + static_cast<long>(callsAtStop)),
            (std::vector<std::string>{"setLeftSpeed(3456,0)", "setRightSpeed(3456,0)"}));
  for (std::size_t k = callsAtStop; k < calls().size(); ++k) {
    const std::string& c = calls()[k];
    if (c.rfind("setLeftSpeed", 0) == 0 || c.rfind("setRightSpeed", 0) == 0) {
      EXPECT_NE(c.find(",0)"), std::string::npos) << "a wheel command after the stop: " << c;
    }
  }

  resetControllerState();
  fake_radio::reset();
  remote_stop::reset();
  phase_steps::setCommandHook([](ULONGLONG) { return true; });
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(identifyRobotParticles(), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(run_state::abandoned()) << "a quit from outside ends the run as q does";
}

TEST_F(PhaseStepsTest, WhatIsUnderWayIsShownAsItBegins) {
  oneSpinningRobot();
  phase_steps::enable(true);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(identifyRobotParticles(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Identifying robot 0 (address 3456): spinning\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Identifying robot 0 (address 3456): settling\n"), std::string::npos) << out;
}

}  // namespace
