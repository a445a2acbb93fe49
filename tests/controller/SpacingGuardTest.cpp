// The spacing guard on two robots in fake time: each robot steers toward its own goal
// with a plain heading law, the guard filters both commands every frame, and a
// unicycle model moves them. Every geometry must end with both robots at their goals,
// never closer than a diameter, and never much inside the safety distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Angles.h"
#include "SpacingGuard.h"

namespace {

const double kDiameterPx = 20.0;
const GuardDistances kDistances{1.6 * kDiameterPx, 2.2 * kDiameterPx, 15, 20, 0.006, 0.0};
const double kPxPerUnitS = 1.0;     // forward speed [px/s] per wheel unit
const double kDegPerUnitS = 6.0;    // turn rate [deg/s] per unit of wheel difference / 2
const double kFrameS = 1.0 / 30.0;

struct Body {
  double x, y, heading;
  double goalX, goalY;
  bool stands;  // a robot that stays where it is (arrived, or tracking lost)
};

void nominal(const Body& b, GuardRobot* g) {
  g->x = b.x;
  g->y = b.y;
  g->heading = b.heading;
  g->goalHeading = imageHeadingDeg(b.goalX - b.x, b.goalY - b.y);
  const double dist = std::hypot(b.goalX - b.x, b.goalY - b.y);
  g->wantsToMove = !b.stands && dist >= 5.0;
  if (!g->wantsToMove) {
    g->left = g->right = 0;
    return;
  }
  const double rot = wrap180(imageHeadingDeg(b.goalX - b.x, b.goalY - b.y) - b.heading);
  const int forward = std::fabs(rot) < 60.0 ? 30 : 0;
  const int turn = static_cast<int>(std::max(-20.0, std::min(20.0, rot * 0.5)));
  g->left = forward - turn;
  g->right = forward + turn;
}

void move(Body& b, const GuardRobot& g) {
  const double v = (g.left + g.right) / 2.0 * kPxPerUnitS;
  b.heading = std::fmod(b.heading + (g.right - g.left) / 2.0 * kDegPerUnitS * kFrameS + 360.0, 360.0);
  b.x += std::cos(b.heading / 180 * kPi) * v * kFrameS;
  b.y -= std::sin(b.heading / 180 * kPi) * v * kFrameS;
}

struct Geometry {
  const char* name;
  Body a, b;
};

TEST(SpacingGuard, TwoRobotsEndApartAndBothMoveOn) {
  const Geometry cases[] = {
      {"head-on", {100, 200, 0, 300, 200, false}, {300, 200, 180, 100, 200, false}},
      {"head-on, slightly offset", {100, 200, 0, 300, 205, false}, {300, 205, 180, 100, 200, false}},
      {"crossing", {100, 200, 0, 300, 200, false}, {200, 100, 270, 200, 300, false}},
      {"following", {130, 200, 0, 300, 200, false}, {100, 200, 0, 260, 200, false}},
      {"side by side at the start", {100, 200, 0, 300, 200, false}, {100, 225, 0, 300, 225, false}},
      {"one robot standing still", {200, 200, 0, 200, 200, true}, {100, 200, 0, 300, 200, false}},
  };
  // Without and with the release margin, which keeps a robot giving way a little longer.
  GuardDistances withRelease = kDistances;
  withRelease.releasePx = 5.0;
  for (const GuardDistances& distances : {kDistances, withRelease}) {
    for (const Geometry& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (distances.releasePx > 0.0 ? ", release margin" : ""));
      Body bodies[2] = {c.a, c.b};
      double closest = 1e9;
      int guardedFrames = 0;
      const int frames = 60 * 30;
      int frame = 0;
      GuardRobot g[2];
      for (; frame < frames; ++frame) {
        nominal(bodies[0], &g[0]);
        nominal(bodies[1], &g[1]);
        applySpacingGuard(g, 2, distances);
        if (g[0].yieldsTo >= 0 || g[1].yieldsTo >= 0) ++guardedFrames;
        move(bodies[0], g[0]);
        move(bodies[1], g[1]);
        closest = std::min(closest, std::hypot(bodies[0].x - bodies[1].x, bodies[0].y - bodies[1].y));
        const bool doneA = std::hypot(bodies[0].goalX - bodies[0].x, bodies[0].goalY - bodies[0].y) < 5.0;
        const bool doneB = std::hypot(bodies[1].goalX - bodies[1].x, bodies[1].goalY - bodies[1].y) < 5.0;
        if (doneA && doneB) break;
      }
      EXPECT_LT(frame, frames) << "a robot never reached its goal: a deadlock";
      EXPECT_GT(closest, kDiameterPx) << "the robots touched";
      // The guard judges this frame's positions, so two robots closing at full speed
      // (1 px a frame each here) end up to two frames' travel inside the safety
      // distance, never more; unless they started inside it.
      const double start = std::hypot(c.a.x - c.b.x, c.a.y - c.b.y);
      EXPECT_GT(closest, std::min(start, kDistances.safetyPx) - 3.0);
      if (std::string(c.name) != "side by side at the start") {
        EXPECT_GT(guardedFrames, 0);
      }
    }
  }
}

// Two robots 28 px apart block each other where a path runs up along x = 225: robot 0
// waits to go up and right, turning on the spot; robot 1, behind on its targets,
// comes down across the path. Kept on each other's left, robot 1 would go the long
// way round, out past the path's edge; the right suits both goals, so both take it.
// A way once taken is kept while a robot gives way to the same one.
TEST(SpacingGuard, TheWayRoundSuitsBothGoalsAndBothTakeTheSameSide) {
  const struct {
    const char* name;
    int sideBefore;  // both robots gave way to each other in the last frame that way
    int side;
  } cases[] = {{"first frame", 0, -1}, {"kept on the left", 1, 1}, {"kept on the right", -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int yieldedBefore = c.sideBefore != 0;
    GuardRobot g[2] = {{222, 216, 300, 30, true, -15, 15, yieldedBefore ? 1 : -1, c.sideBefore},
                       {240, 195, 250, 263, true, 30, 30, yieldedBefore ? 0 : -1, c.sideBefore}};
    applySpacingGuard(g, 2, kDistances);
    EXPECT_EQ(g[0].yieldsTo, 1);
    EXPECT_EQ(g[1].yieldsTo, 0);
    EXPECT_EQ(g[0].side, c.side);
    EXPECT_EQ(g[1].side, c.side);
  }
  // Head-on, where neither side suits either goal better, both keep to the left.
  GuardRobot headOn[2] = {{100, 200, 0, 0, true, 30, 30, -1}, {125, 200, 180, 180, true, 30, 30, -1}};
  applySpacingGuard(headOn, 2, kDistances);
  EXPECT_EQ(headOn[0].side, 1);
  EXPECT_EQ(headOn[1].side, 1);
  // Robot 0 comes up to a corner that robot 1 leaves to the right: the target's side
  // would be the long way round the corner; behind the one driving away, on the left.
  GuardRobot corner[2] = {{227, 215, 96, 93, true, 42, 42, -1}, {234, 180, 30, 5, true, 42, 42, -1}};
  applySpacingGuard(corner, 2, kDistances);
  EXPECT_EQ(corner[0].yieldsTo, 1);
  EXPECT_EQ(corner[0].side, 1);
  EXPECT_EQ(corner[1].yieldsTo, -1);
}

// Near a wall a robot giving way does not drive along a tangent that leads into it:
// it waits, and the other passes.
TEST(SpacingGuard, ARobotGivingWayDoesNotDriveAtANearWall) {
  GuardDistances walls = kDistances;
  walls.arenaWidthPx = 640;
  walls.arenaHeightPx = 480;
  walls.wallZonePx = 2 * kDiameterPx;
  const struct {
    const char* name;
    const GuardDistances& distances;
    double yPx;
    bool drives;
  } cases[] = {{"no walls known", kDistances, 20, true},
               {"the top wall 20 px away", walls, 20, false},
               {"the top wall 60 px away", walls, 60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Robot 1 stands 30 px to the right; the way round it nearer the goal is straight
    // up the image, and robot 0 already heads that way.
    GuardRobot g[2] = {{110, c.yPx, 90, 80, true, 30, 30, -1}, {140, c.yPx, 0, 0, false, 0, 0, -1}};
    applySpacingGuard(g, 2, c.distances);
    EXPECT_EQ(g[0].yieldsTo, 1);
    EXPECT_EQ(g[0].side, -1);
    EXPECT_EQ(g[0].left + g[0].right > 0, c.drives);
    EXPECT_EQ(g[0].left == 0 && g[0].right == 0, !c.drives);
  }
}

// The safety distance to a moving robot grows with the forward command, for the way a
// robot covers before its command acts; a standing robot keeps the plain distance.
TEST(SpacingGuard, SafetyDistanceGrowsWithTheForwardCommand) {
  struct Case {
    const char* name;
    int forward;      // robot 0's command, driving straight at robot 1 36 px ahead
    bool otherMoves;  // robot 1 turns on the spot toward its own target
    bool yields;
  };
  const Case cases[] = {
      {"full speed, the other moving", 60, true, true},
      {"slow, the other moving", 10, true, false},
      {"full speed, the other standing", 60, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardRobot g[2] = {{100, 200, 0, 0, true, c.forward, c.forward, -1},
                       {136, 200, 90, 90, c.otherMoves, c.otherMoves ? -15 : 0, c.otherMoves ? 15 : 0, -1}};
    applySpacingGuard(g, 2, kDistances);
    EXPECT_EQ(g[0].yieldsTo, c.yields ? 1 : -1);
    EXPECT_EQ(g[0].left + g[0].right < 2 * c.forward, c.yields);
  }
}

// A robot that gave way in the last frame keeps giving way until it is the release
// margin beyond the distance that blocked it; one that did not is let go there.
TEST(SpacingGuard, ARobotGivingWayIsReleasedOnlyBeyondTheMargin) {
  GuardDistances d = kDistances;
  d.releasePx = 5.0;
  const struct {
    double gapPx;   // robot 0 drives straight at robot 1, which stands
    int yieldedTo;  // robot 0 in the last frame
    bool yields;
  } cases[] = {{33, -1, false}, {33, 1, true}, {36.5, 1, true}, {37.5, 1, false}, {31, -1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gapPx + c.yieldedTo / 10.0);
    GuardRobot g[2] = {{100, 200, 0, 0, true, 30, 30, c.yieldedTo}, {100 + c.gapPx, 200, 90, 90, false, 0, 0, -1}};
    applySpacingGuard(g, 2, d);
    EXPECT_EQ(g[0].yieldsTo, c.yields ? 1 : -1);
  }
}

// Motion away from or beside another robot is left alone, and so is a robot far away.
TEST(SpacingGuard, LeavesMotionThatOpensOrKeepsTheGapAsCommanded) {
  GuardRobot g[2];
  g[0] = {100, 200, 180, 180, true, 30, 30, -1};  // drives away from robot 1 (to its right)
  g[1] = {125, 200, 90, 90, true, 40, 40, -1};    // drives up the image, robot 0 beside it
  applySpacingGuard(g, 2, kDistances);
  EXPECT_EQ(g[0].yieldsTo, -1);
  EXPECT_EQ(g[1].yieldsTo, -1);
  EXPECT_EQ(g[0].left, 30);
  EXPECT_EQ(g[1].right, 40);

  GuardRobot far[2] = {{100, 200, 0, 0, true, 30, 30, -1}, {150, 200, 180, 180, true, 30, 30, -1}};
  applySpacingGuard(far, 2, kDistances);
  EXPECT_EQ(far[0].yieldsTo, -1);
  EXPECT_EQ(far[1].yieldsTo, -1);
}

// Between the safety and the yield distance only the higher index gives way; inside
// the safety distance both do, each along the tangent that keeps the other on its left.
TEST(SpacingGuard, RightOfWayByIndexAndTheSameWayRound) {
  GuardRobot g[2] = {{100, 200, 0, 0, true, 30, 30, -1}, {140, 195, 180, 180, true, 30, 30, -1}};  // 40.3 px
  applySpacingGuard(g, 2, kDistances);
  EXPECT_EQ(g[0].yieldsTo, -1);
  EXPECT_EQ(g[1].yieldsTo, 0);
  // Robot 1 faces robot 0 (toward 187 deg): the tangent that keeps robot 0 on its
  // left is 97 deg, so it turns clockwise on the spot, left wheel forward.
  EXPECT_GT(g[1].left, 0);
  EXPECT_EQ(g[1].left + g[1].right, 0);

  GuardRobot close[2] = {{100, 200, 0, 0, true, 30, 30, -1}, {125, 195, 180, 180, true, 30, 30, -1}};  // 25.5
  applySpacingGuard(close, 2, kDistances);
  EXPECT_EQ(close[0].yieldsTo, 1);
  EXPECT_EQ(close[1].yieldsTo, 0);
  // Both turn the same way round, clockwise.
  EXPECT_GT(close[0].left, 0);
  EXPECT_GT(close[1].left, 0);

  // Turned just outward of the tangent round a standing robot (the tangent nearer
  // its target, 281 deg), the blocked robot drives along it.
  GuardRobot along[2] = {{100, 200, 270, 0, true, 30, 30, -1}, {125, 195, 180, 180, false, 0, 0, -1}};
  applySpacingGuard(along, 2, kDistances);
  EXPECT_EQ(along[0].yieldsTo, 1);
  EXPECT_GT(along[0].left + along[0].right, 0);
}

}  // namespace
