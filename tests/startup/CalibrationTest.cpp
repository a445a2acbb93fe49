#include <algorithm>
#include <string>
#include <vector>

#include "RobotRadio.h"
#include "StartupFixture.h"

namespace {

TEST_F(StartupTest, CalibrationOfTheWorkedExampleGives0point225CmPerPixel) {
  oneSpinningRobot();  // x 300 .. 320 while spinning: a 20 px diameter

  double factor = 0.0;
  const std::string out = captureStdout([&] { factor = computePixelToCmFactor(); });

  EXPECT_DOUBLE_EQ(factor, 4.5 / 20.0);
  EXPECT_DOUBLE_EQ(robotDiamPixels, 20.0);
  EXPECT_EQ(out,
            "delta x = 20.000000\n"
            "delta y = 20.000000\n"
            "pixel to cm factor = 0.225000\n");
  // The complete log is compared, so an extra, missing or reordered call fails. The closing zero
  // speeds and second wait show that the stop is sent too.
  const std::vector<std::string> expected = {
      "setLeftSpeed(3456,-20)", "setRightSpeed(3456,20)", "turnOnBackIR(3456)", "waitForUpdate(3456,100000)",
      "setLeftSpeed(3456,0)",   "setRightSpeed(3456,0)",  "waitForUpdate(3456,100000)"};
  EXPECT_EQ(fake_radio::calls(), expected);
}

// A confirmation can take a whole radio cycle: waited for robot by robot, the last
// robots of a large fleet began spinning long after the first, unseen by the camera
// meanwhile, and the camera's delay read several times too long.
TEST_F(StartupTest, CalibrationGivesEveryRobotItsSpinBeforeWaitingForConfirmations) {
  useRobots({3456, 3457, 3458});
  for (int i = 0; i < 3; ++i) {
    arena.particles.push_back({i, 3456 + i, circlePath(110.0 + 100.0 * i, 250, 10), {{100.0 + 100.0 * i, 250}}});
  }
  arena.attach(transport, clock);

  captureStdout([] { computePixelToCmFactor(); });

  const std::vector<std::string> calls = fake_radio::calls();
  const auto firstWait = std::find_if(calls.begin(), calls.end(),
                                      [](const std::string& c) { return c.rfind("waitForUpdate", 0) == 0; });
  for (int a = 3456; a <= 3458; ++a) {
    const std::string spin = "setRightSpeed(" + std::to_string(a) + ",20)";
    EXPECT_NE(std::find(calls.begin(), firstWait, spin), firstWait) << spin;
  }
}

struct CalibrationCase {
  const char* name;
  std::vector<std::vector<Point>> spinPaths;  // particle i moves with robot i
  double expectedDiameter;                    // 0: no particle accepted
};

TEST_F(StartupTest, CalibrationMeasuresTheLowestSlotSweepingMoreThan5Pixels) {
  const CalibrationCase cases[] = {
      {"exactly 5 px is refused", {{{300, 250}, {305, 250}}}, 0.0},
      {"5.5 px is accepted", {{{300, 250}, {305.5, 250}}}, 5.5},
      {"x alone sets the scale", {{{300, 240}, {320, 290}}}, 20.0},
      {"lowest of two sweeping slots", {{{300, 250}, {320, 250}}, {{100, 250}, {130, 250}}}, 20.0},
      {"first slot still, second measured", {{{300, 250}}, {{100, 250}, {130, 250}}}, 30.0},
      {"x of 0 never lowers the minimum", {{{0, 250}, {304, 250}}}, 0.0},
      // An image wider than 2000 px: its sweep is measured from the smallest x seen.
      {"x of 2000 px and more", {{{2000, 250}, {2020, 250}}}, 20.0},
      {"x beyond 2000 px only", {{{2010, 250}, {2030, 250}}}, 20.0},
      {"x beyond 2000 px, 5 px is refused", {{{2400, 250}, {2405, 250}}}, 0.0},
  };
  for (const CalibrationCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake_radio::reset();
    resetControllerState();
    std::vector<int> addresses;
    FakeTransport caseTransport(clock);
    ScriptedArena caseArena;
    for (size_t i = 0; i < c.spinPaths.size(); ++i) {
      const int address = 3456 + static_cast<int>(i);
      addresses.push_back(address);
      caseArena.particles.push_back({static_cast<int>(i), address, c.spinPaths[i], {c.spinPaths[i].front()}});
    }
    useRobots(addresses);
    for (int a : addresses) turnOnBackIR(a);  // identification left the lights on
    caseArena.attach(caseTransport, clock);

    double factor = -1.0;
    const std::string out = captureStdout([&] { factor = computePixelToCmFactor(); });
    if (c.expectedDiameter > 0.0) {
      EXPECT_DOUBLE_EQ(robotDiamPixels, c.expectedDiameter);
      EXPECT_DOUBLE_EQ(factor, 4.5 / c.expectedDiameter);
    } else {
      // No diameter: no scale, and nothing that looks like a measurement.
      EXPECT_EQ(factor, 0.0);
      EXPECT_EQ(robotDiamPixels, 0.0);
      EXPECT_EQ(out.find("delta x"), std::string::npos) << out;
      EXPECT_NE(out.find("no particle swept more than 5 pixels"), std::string::npos) << out;
    }
    for (int a : addresses) EXPECT_EQ(fake_radio::commandsOf(a).left, 0);
  }
}

}  // namespace
