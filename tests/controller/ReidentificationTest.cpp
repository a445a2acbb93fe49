// Five missed steps in a row identify the robot again: the cycle that counted the
// fifth miss asks for it and ends there, the main loop's identification step runs it,
// and the step timer is left alone so the next cycle with data steps at once.
#include <string>
#include <vector>

#include "ControllerTestState.h"
#include "StatusScreen.h"
#include "Shutdown.h"
#include "SpinSweep.h"
#include "RunState.h"

namespace {

class ReidentificationTest : public OneRobotCycleTest {
 protected:
  // Identification's timed phases need fake time to pass with every poll.
  ReidentificationTest() : OneRobotCycleTest(1) {}

  void SetUp() override {
    OneRobotCycleTest::SetUp();
    // The tracking server sees particle 0 sweep 20 px in x while the robot spins on
    // the spot, and still otherwise.
    transport.setProducer([](FakeTransport& t) {
      const fake_radio::Commands c = fake_radio::commandsOf(kAddress);
      const bool spinning = c.left == kSpinLeftSpeed && c.right == kSpinRightSpeed;
      t.queueParticle(0, spinning && (t.receives % 2 == 0) ? 310.0 : 290.0, 200.0);
    });
    placeRobot(100, 400, 0);  // far from every corner: each step is a miss
  }

  // Four steps 4 s apart, each missed.
  void missFourSteps() {
    for (int step = 0; step < 4; ++step) {
      clock.advanceMs(4000);
      cycleWithData();
    }
    ASSERT_EQ(targetNotReachedCount[0], 4);
  }

  static bool anyCallStartsWith(const std::string& prefix) {
    return !fake_radio::callsStartingWith(prefix).empty();
  }

  // A main-loop pass as far as identification goes: the cycle, then the
  // identification it asked for. The identification's result, or -1 when none ran.
  int cycleAndRequestedIdentification() {
    cycleWithData();
    if (identifyRobotParticlesFlag != 1) return -1;
    EXPECT_FALSE(anyCallStartsWith("turnOnBackIR(")) << "the cycle itself identifies nothing";
    testing::internal::CaptureStdout();  // identification's lines and the screen
    const int result = runIdentification(1, currTime64);
    testing::internal::GetCapturedStdout();
    return result;
  }
};

TEST_F(ReidentificationTest, FifthMissIdentifiesAgainEndsTheCallAndTheNextDataCycleSteps) {
  missFourSteps();
  const unsigned char indexBefore = patternIndex[0];
  clock.advanceMs(4000);
  const ULONGLONG stepTimeBefore = nextStepTime64;
  fake_radio::calls().clear();

  EXPECT_EQ(cycleAndRequestedIdentification(), 0);

  EXPECT_FALSE(run_state::abandoned());
  EXPECT_EQ(identifyRobotParticlesFlag, 0);
  EXPECT_EQ(robotAddress[0], kAddress);
  EXPECT_EQ(targetNotReachedCount[0], 0);
  EXPECT_EQ(patternIndex[0], indexBefore);
  EXPECT_EQ(nextStepTime64, stepTimeBefore);
  EXPECT_TRUE(anyCallStartsWith("turnOnBackIR("));
  EXPECT_FALSE(anyCallStartsWith("setRed("));  // the cycle sent no LED or wheel command
  EXPECT_FALSE(anyCallStartsWith("getOdomTheta("));

  fake_radio::calls().clear();
  cycleWithData();
  ASSERT_GE(fake_radio::calls().size(), 3u);
  EXPECT_EQ(fake_radio::calls()[0], "setLeftSpeed(3456,0)");
  EXPECT_EQ(fake_radio::calls()[2], "waitForUpdate(3456,100000)");
  EXPECT_EQ(targetNotReachedCount[0], 1);
  EXPECT_EQ(patternIndex[0], static_cast<unsigned char>(indexBefore + 1));
  EXPECT_EQ(nextStepTime64, currTime64);
  EXPECT_TRUE(anyCallStartsWith("setRed("));
}

TEST_F(ReidentificationTest, AbandonedIdentificationEndsTheCallAfterTheHalt) {
  missFourSteps();
  clock.advanceMs(4000);
  fake_radio::calls().clear();
  shutdown_request::requestForTest(15);

  EXPECT_EQ(cycleAndRequestedIdentification(), 1);

  EXPECT_TRUE(run_state::abandoned());
  EXPECT_EQ(identifyRobotParticlesFlag, 0);
  const std::vector<std::string> halt = {"setLeftSpeed(3456,0)", "setRightSpeed(3456,0)",
                                         "waitForUpdate(3456,100000)"};
  ASSERT_GE(fake_radio::calls().size(), 3u);
  EXPECT_EQ(std::vector<std::string>(fake_radio::calls().begin(), fake_radio::calls().begin() + 3), halt);
  EXPECT_FALSE(anyCallStartsWith("setRed("));
  EXPECT_EQ(fake_radio::commandsOf(kAddress).left, 0);  // left halted
  EXPECT_EQ(fake_radio::commandsOf(kAddress).right, 0);
}

}  // namespace
