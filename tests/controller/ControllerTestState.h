// The controller's state is module-level, so every test starts from the start values
// and leaves them behind again; the fixtures here do that and install the fakes.
#pragma once

#include <gtest/gtest.h>

#include "FakeClock.h"
#include "FakeRadio.h"
#include "FakeTransport.h"
#include "PositionController.h"

// Restores every controller variable and tracking-client table to its start value,
// closes a log left open, forgets the last status screen and clears the fake radio.
void resetControllerState();

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { resetControllerState(); }
  void TearDown() override { resetControllerState(); }
};

// One robot (address 3456) set up as controller start leaves it: first target
// (225, 175), speed slope 0.2 per pixel, all timers at the fake clock's now.
// Polls take no fake time; tests move the clock themselves.
class OneRobotCycleTest : public ControllerTest {
 protected:
  static constexpr int kAddress = 3456;

  // msPerPoll [ms]: fake time each receive takes (0: only the test moves the clock).
  explicit OneRobotCycleTest(std::int64_t msPerPoll = 0) : transport(clock, msPerPoll) {}

  FakeClock clock;
  FakeTransport transport;

  void SetUp() override;
  // Queues a chunk that does not concern particle 0 and runs one cycle, so the cycle
  // sees data while the test controls the particle table itself.
  void cycleWithData();
  // Puts particle 0 at (x, y) [px] with heading [deg]; the anchor is placed there as
  // well, so a report at this position leaves the heading alone.
  void placeRobot(double x, double y, double heading);
};
