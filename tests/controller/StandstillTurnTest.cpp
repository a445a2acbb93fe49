// A robot the safety filter stopped at the course area's edge, its target a few
// degrees to the side (inside the law's dead band), turns on the spot toward it;
// every other robot's command is left as the filter made it.
#include <gtest/gtest.h>

#include "SafetyFilter.h"
#include "StandstillTurn.h"

namespace {

TEST(StandstillTurn, OnlyARobotStoppedWithoutATurnTurnsTowardItsTarget) {
  struct Case {
    const char* name;
    double heading, goalHeading;
    int nominalLeft, nominalRight;  // the law's
    int left, right;                // the filter's
    int goesRound;
    int wantLeft, wantRight;
  };
  const Case cases[] = {
      {"target to the right", 1, -6, 30, 30, 0, 0, -1, 3, -3},
      {"target well to the left", 0, 60, 30, 30, 0, 0, -1, -12, 12},
      {"target behind", 0, 179, 30, 30, 0, 0, -1, -20, 20},
      {"target straight ahead", 0, 0.5, 30, 30, 0, 0, -1, 0, 0},
      {"its law turns it already", 1, -6, 29, 31, -1, 1, -1, -1, 1},
      {"arrived", 1, -6, 0, 0, 0, 0, -1, 0, 0},
      {"slowed, not stopped", 1, -6, 30, 30, 10, 10, -1, 10, 10},
      {"going round another", 1, -6, 30, 30, 0, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SafetyRobot r;
    r.heading = c.heading;
    r.goalHeading = c.goalHeading;
    r.left = c.left;
    r.right = c.right;
    r.goesRound = c.goesRound;
    turnFromStandstill(&r, c.nominalLeft, c.nominalRight);
    EXPECT_EQ(r.left, c.wantLeft);
    EXPECT_EQ(r.right, c.wantRight);
  }
}

// The stand-still seen with 40 px robots: at the top edge of the course's area,
// heading 1 deg (a little toward the edge), the target 7 deg clockwise. The filter
// stops it, and it turns toward its target.
TEST(StandstillTurn, TheFilterStopsARobotAtTheAreaEdgeWhichThenTurnsTowardItsTarget) {
  SafetyFrame f;
  f.robotDiameterPx = 40.0;
  f.pxPerSPerUnit = 2.2;
  f.delayS = 0.03;
  f.areaLeftPx = 410.0;
  f.areaTopPx = 310.0;
  f.areaRightPx = 890.0;
  f.areaBottomPx = 690.0;
  SafetyRobot r;
  r.x = 532.0;
  r.y = 312.0;
  r.heading = 1.0;
  r.centreSdPx = 1.5;
  r.goalHeading = -6.4;
  r.wantsToMove = true;
  r.left = r.right = 30;
  applySafetyFilter(&r, 1, f);
  ASSERT_EQ(r.left, 0);
  ASSERT_EQ(r.right, 0);
  turnFromStandstill(&r, 30, 30);
  EXPECT_GT(r.left, 0) << "clockwise";
  EXPECT_EQ(r.right, -r.left);
}

}  // namespace
