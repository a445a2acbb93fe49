// LED fading: one unit per call toward the colour of the current pattern point.
#include "ControllerTestState.h"

namespace {

class LedFadingTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    robotAddress[0] = 3456;
  }
  void calls(int n) {
    for (int k = 0; k < n; ++k) handleRGBLed(0);
  }
  void setLevels(int r, int g, int b) {
    redLed[0] = r;
    greenLed[0] = g;
    blueLed[0] = b;
  }
  void expectLevels(int r, int g, int b) {
    EXPECT_EQ(redLed[0], r);
    EXPECT_EQ(greenLed[0], g);
    EXPECT_EQ(blueLed[0], b);
  }
};

TEST_F(LedFadingTest, FadesInFromDarkToRedAndStopsAtFullPower) {
  calls(1);
  expectLevels(1, 0, 0);
  calls(49);
  expectLevels(50, 0, 0);
  calls(10);
  expectLevels(50, 0, 0);
}

TEST_F(LedFadingTest, FadesFromRedToGreenOneUnitPerCall) {
  setLevels(50, 0, 0);
  patternIndex[0] = 1;
  calls(1);
  expectLevels(49, 1, 0);
  calls(49);
  expectLevels(0, 50, 0);
}

TEST_F(LedFadingTest, FromYellowToRedOnlyGreenFalls) {
  setLevels(50, 50, 0);
  patternIndex[0] = 0;
  for (int k = 1; k <= 50; ++k) {
    handleRGBLed(0);
    ASSERT_EQ(redLed[0], 50);
    ASSERT_EQ(greenLed[0], 50 - k);
  }
  calls(1);
  expectLevels(50, 0, 0);
}

TEST_F(LedFadingTest, BlueAndUnknownPointsAndAllChannelsSentEveryCall) {
  setLevels(3, 4, 5);
  patternIndex[0] = 2;
  calls(1);
  expectLevels(2, 3, 6);
  patternIndex[0] = 9;  // no colour: levels stay, and are still sent
  fake_radio::calls().clear();
  calls(1);
  expectLevels(2, 3, 6);
  EXPECT_EQ(fake_radio::calls(),
            (std::vector<std::string>{"setRed(3456,2)", "setGreen(3456,3)", "setBlue(3456,6)"}));
}

}  // namespace
