// LED fading: one unit per call toward the colour of the current pattern point.
#include <string>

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

// Each call moves every channel one unit toward the point's colour (at 50) and no
// further; checked after every call and at the end. The pattern holds one point of
// each colour a waypoint file can name, the default corners' four first.
TEST_F(LedFadingTest, EveryChannelMovesOneUnitPerCallTowardThePointsColour) {
  loadTargetPoints({{0, 0, LedColour::Red},
                    {0, 0, LedColour::Green},
                    {0, 0, LedColour::Blue},
                    {0, 0, LedColour::Yellow},
                    {0, 0, LedColour::Cyan},
                    {0, 0, LedColour::Magenta},
                    {0, 0, LedColour::White}});
  struct Levels {
    int r, g, b;
  };
  struct Row {
    const char* name;
    Levels from;
    unsigned char point;
    int calls;
    Levels to;
  };
  const Row rows[] = {
      {"dark to red, then held at full power", {0, 0, 0}, 0, 60, {50, 0, 0}},
      {"red to green", {50, 0, 0}, 1, 50, {0, 50, 0}},
      {"yellow to red: only green falls", {50, 50, 0}, 0, 51, {50, 0, 0}},
      {"mixed levels toward blue", {3, 4, 5}, 2, 1, {2, 3, 6}},
      {"red to cyan", {50, 0, 0}, 4, 50, {0, 50, 50}},
      {"green to magenta", {0, 50, 0}, 5, 50, {50, 0, 50}},
      {"dark to white", {0, 0, 0}, 6, 55, {50, 50, 50}},
  };
  const Levels colours[] = {{50, 0, 0}, {0, 50, 0}, {0, 0, 50}, {50, 50, 0}, {0, 50, 50}, {50, 0, 50}, {50, 50, 50}};
  const auto step = [](int level, int target) { return level + (target > level) - (target < level); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    setLevels(row.from.r, row.from.g, row.from.b);
    patternIndex[0] = row.point;
    const Levels colour = colours[row.point];
    Levels expected = row.from;
    for (int k = 1; k <= row.calls; ++k) {
      SCOPED_TRACE("call " + std::to_string(k));
      calls(1);
      expected = {step(expected.r, colour.r), step(expected.g, colour.g), step(expected.b, colour.b)};
      expectLevels(expected.r, expected.g, expected.b);
    }
    expectLevels(row.to.r, row.to.g, row.to.b);
  }
}

// The default corners: point 2 is blue, and a point past the last has no colour.
TEST_F(LedFadingTest, BlueAndUnknownPointsAndAllChannelsSentEveryCall) {
  setLevels(3, 4, 5);
  patternIndex[0] = 2;
  calls(1);
  expectLevels(2, 3, 6);
  patternIndex[0] = 4;  // no colour: levels stay, and are still sent
  fake_radio::calls().clear();
  calls(1);
  expectLevels(2, 3, 6);
  EXPECT_EQ(fake_radio::calls(),
            (std::vector<std::string>{"setRed(3456,2)", "setGreen(3456,3)", "setBlue(3456,6)"}));
}

}  // namespace
