// The safety filter on a few robots in fake time: each robot steers toward its own
// goal with a plain heading law, the filter passes all commands every frame, and a
// unicycle model moves the robots with the commands of three frames before (the
// camera and radio delay). Every geometry must end with all robots at their goals
// (no lock-up), and the distance kept is measured against what the filter promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "Angles.h"
#include "CourseCapacity.h"
#include "CourseLine.h"
#include "CrossingRule.h"
#include "PatternSlots.h"
#include "SafetyFilter.h"

namespace {

const double kDiameterPx = 20.0;
const double kPxPerSPerUnit = 1.11;  // forward speed per wheel unit, as at the default scale
const double kWheelBasePx = 8.9;
const double kFrameS = 1.0 / 30.0;
const int kDelayFrames = 3;
const double kSdPx = 1.5;
const double kHeadingSdDeg = 2.0;

struct Body {
  double x, y, heading;
  double goalX, goalY;
  int speed;  // the law's forward command
};

double goalDistance(const Body& b) { return std::hypot(b.goalX - b.x, b.goalY - b.y); }

void nominal(const Body& b, SafetyRobot* r) {
  const int goesRound = r->goesRound;
  *r = SafetyRobot{};
  r->goesRound = goesRound;
  r->x = b.x;
  r->y = b.y;
  r->heading = b.heading;
  r->centreSdPx = kSdPx;
  r->headingSdDeg = kHeadingSdDeg;
  r->goalHeading = imageHeadingDeg(b.goalX - b.x, b.goalY - b.y);
  r->wantsToMove = goalDistance(b) >= 5.0;
  if (!r->wantsToMove) return;
  const double rot = wrap180(r->goalHeading - b.heading);
  const double forward = b.speed * std::max(0.0, std::cos(rot * kPi / 180.0));
  const double turn = std::max(-25.0, std::min(25.0, rot * 0.4));
  r->left = static_cast<int>(forward - turn);
  r->right = static_cast<int>(forward + turn);
}

void move(Body& b, int left, int right) {
  const double v = 0.5 * (left + right) * kPxPerSPerUnit;
  const double turnRad = (right - left) * kPxPerSPerUnit / kWheelBasePx * kFrameS;
  b.heading = wrap360(b.heading + turnRad * 180.0 / kPi);
  b.x += std::cos(b.heading * kPi / 180.0) * v * kFrameS;
  b.y -= std::sin(b.heading * kPi / 180.0) * v * kFrameS;
}

// The wheels take each frame's commands kDelayFrames frames after the filter gave them.
class DelayedWheels {
 public:
  explicit DelayedWheels(unsigned int n) : sent_(kDelayFrames, std::vector<std::pair<int, int>>(n, {0, 0})) {}

  void sendAndMove(const std::vector<SafetyRobot>& robots, std::vector<Body>* bodies) {
    std::vector<std::pair<int, int>> now(robots.size());
    for (std::size_t i = 0; i < robots.size(); ++i) now[i] = {robots[i].left, robots[i].right};
    sent_.push_back(now);
    for (std::size_t i = 0; i < bodies->size(); ++i)
      move((*bodies)[i], sent_.front()[i].first, sent_.front()[i].second);
    sent_.pop_front();
  }

 private:
  std::deque<std::vector<std::pair<int, int>>> sent_;
};

SafetyFrame arena() {
  SafetyFrame f;
  f.robotDiameterPx = kDiameterPx;
  f.pxPerSPerUnit = kPxPerSPerUnit;
  f.delayS = kDelayFrames * kFrameS;
  f.arenaWidthPx = 640.0;
  f.arenaHeightPx = 480.0;
  return f;
}

struct Outcome {
  bool allArrived = false;
  double closestPairPx = 1e9;
  double closestWallPx = 1e9;  // centre to wall
  unsigned int mostInZone = 0;  // robots within the crossing zone at once
};

// With a crossing, the crossing rule marks the zones before the filter.
Outcome drive(std::vector<Body> bodies, double seconds, const CrossingPoint* crossing = nullptr,
              double zonePx = 0.0) {
  const unsigned int n = static_cast<unsigned int>(bodies.size());
  std::vector<SafetyRobot> robots(n);
  DelayedWheels wheels(n);
  Outcome out;
  const SafetyFrame frame = arena();
  for (int k = 0; k < static_cast<int>(seconds / kFrameS); ++k) {
    for (unsigned int i = 0; i < n; ++i) nominal(bodies[i], &robots[i]);
    if (crossing != nullptr) applyCrossingRule(robots.data(), n, frame);
    applySafetyFilter(robots.data(), n, frame);
    wheels.sendAndMove(robots, &bodies);
    bool arrived = true;
    unsigned int inZone = 0;
    for (unsigned int i = 0; i < n; ++i) {
      const Body& a = bodies[i];
      if (crossing != nullptr && std::hypot(a.x - crossing->x, a.y - crossing->y) < zonePx) ++inZone;
      arrived = arrived && goalDistance(a) < 5.0;
      out.closestWallPx = std::min({out.closestWallPx, a.x, a.y, frame.arenaWidthPx - a.x, frame.arenaHeightPx - a.y});
      for (unsigned int j = i + 1; j < n; ++j) {
        out.closestPairPx = std::min(out.closestPairPx, std::hypot(a.x - bodies[j].x, a.y - bodies[j].y));
      }
    }
    out.mostInZone = std::max(out.mostInZone, inZone);
    if (arrived) {
      out.allArrived = true;
      break;
    }
  }
  return out;
}

// The geometries of the issue, each with the distance it must keep: the safety
// distance of a pair (a diameter and two standard deviations of each centre, 26 px)
// but for the barrier's give and the last frames' way of robots closing in, and at
// least the radius and the margin from a wall. Side by side at the safety distance,
// the worst headings within the uncertainty closing in, two robots once stood.
TEST(SafetyFilter, KeepsTheDistanceInEveryGeometryAndEveryRobotArrives) {
  struct Geometry {
    const char* name;
    std::vector<Body> bodies;
    double pairPx;  // kept at least
    double wallPx;
  };
  const double spacing = safetySpacingPx(arena(), kSdPx);
  ASSERT_DOUBLE_EQ(spacing, 26.0);
  // Closer by the barrier's give at most, and a pixel of the frames' steps.
  const double kept = spacing - SafetyTuning{}.givePx - 1.0;
  const Geometry cases[] = {
      {"head-on", {{100, 200, 0, 300, 200, 45}, {300, 200, 180, 100, 200, 45}}, kept, 0.0},
      {"head-on, slightly offset", {{100, 200, 0, 300, 204, 45}, {300, 204, 180, 100, 200, 45}}, kept, 0.0},
      {"crossing", {{100, 200, 0, 300, 200, 45}, {200, 100, 270, 200, 300, 45}}, kept, 0.0},
      {"behind a slower one", {{130, 200, 0, 400, 200, 15}, {90, 200, 0, 370, 200, 50}}, kept, 0.0},
      {"side by side at the safety distance", {{100, 200, 0, 300, 190, 45}, {100, 226, 0, 300, 236, 45}},
       kept, 0.0},
      {"into a wall", {{100, 200, 180, 2, 200, 50}}, 0.0, 10.0 + 3.0 + 2.0 - 0.5},
      {"head-on along a wall", {{100, 22, 0, 300, 22, 45}, {300, 22, 180, 100, 22, 45}}, kept, 13.0},
      {"three in a corner",
       {{35, 35, 315, 110, 110, 40}, {110, 35, 225, 35, 110, 40}, {35, 110, 45, 110, 35, 40}},
       kept,
       13.0},
  };
  for (const Geometry& c : cases) {
    SCOPED_TRACE(c.name);
    const bool toTheWall = c.bodies.size() == 1;
    const Outcome out = drive(c.bodies, 60.0);
    if (!toTheWall) {
      EXPECT_TRUE(out.allArrived) << "a robot never reached its goal: a lock-up";
    }
    EXPECT_GE(out.closestPairPx, c.pairPx);
    EXPECT_GE(out.closestWallPx, c.wallPx);
  }
}

// The legs of a bow-tie cross in its middle, a rectangle's nowhere; robots driving
// along two crossing legs at once enter the crossing one at a time, the second after
// the first has left, and both get through.
TEST(CrossingRule, OneRobotAtATimeWhereTwoLegsCross) {
  const std::vector<Waypoint> bowTie = {{200, 150}, {440, 330}, {440, 150}, {200, 330}};
  const std::vector<CrossingPoint> points = legCrossings(bowTie);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_DOUBLE_EQ(points[0].x, 320.0);
  EXPECT_DOUBLE_EQ(points[0].y, 240.0);
  EXPECT_TRUE(legCrossings({{225, 175}, {425, 175}, {425, 325}, {225, 325}}).empty());

  const double zonePx = kDiameterPx + safetySpacingPx(arena(), kSdPx);
  struct Case {
    const char* name;
    std::vector<Body> bodies;
  };
  const Case cases[] = {
      {"the same distance out", {{200, 150, 323, 440, 330, 45}, {440, 150, 217, 200, 330, 45}}},
      {"one a little ahead", {{210, 158, 323, 440, 330, 45}, {440, 150, 217, 200, 330, 45}}},
      {"one slow, nearer", {{260, 195, 323, 440, 330, 20}, {440, 150, 217, 200, 330, 45}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCrossings(points, zonePx);
    const Outcome with = drive(c.bodies, 60.0, &points[0], zonePx);
    EXPECT_TRUE(with.allArrived);
    EXPECT_EQ(with.mostInZone, 1u);
    EXPECT_GE(with.closestPairPx, kDiameterPx);
    // Without the rule both are in the zone at once.
    resetCrossings();
    EXPECT_EQ(drive(c.bodies, 60.0, &points[0], zonePx).mostInZone, 2u);
  }
  resetCrossings();
}

// The barrier cuts only the forward part of a command, never beyond a standstill,
// and leaves a robot alone that drives away or beside another, unless its heading is
// so uncertain that it may be driving at it; the edge of the course's area holds a
// robot like a wall, and a turning robot is judged by the headings it sweeps
// during the delay.
TEST(SafetyFilter, CutsOnlyTheForwardSpeedOfAnApproach) {
  struct Case {
    const char* name;
    double otherX, otherY;
    int left, right;
    double headingSdDeg;
    double areaRightPx;  // 0: no area
    bool cut;
    double turnDegPerSPerUnit = 0.0;
  };
  const Case cases[] = {
      {"driving at it, close", 130, 200, 40, 50, 0, 0, true},
      {"driving away from it", 70, 200, 40, 50, 0, 0, false},
      {"beside it", 100, 225, 40, 40, 0, 0, false},
      {"beside it, heading uncertain", 100, 225, 40, 40, 45, 0, true},
      {"beside it, turning", 100, 225, 25, 55, 0, 0, true, 14.0},
      {"beside it, turning, the rate unknown", 100, 225, 25, 55, 0, 0, false},
      {"far ahead", 300, 200, 40, 50, 0, 0, false},
      {"turning on the spot", 125, 200, -20, 20, 0, 0, false},
      {"at the course area's edge", 300, 300, 40, 40, 0, 104, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SafetyFrame frame = arena();
    frame.turnDegPerSPerUnit = c.turnDegPerSPerUnit;
    if (c.areaRightPx > 0.0) {
      frame.areaLeftPx = 0.0;
      frame.areaTopPx = 0.0;
      frame.areaRightPx = c.areaRightPx;
      frame.areaBottomPx = 480.0;
    }
    SafetyRobot r[2];
    r[0].x = 100;
    r[0].y = 200;
    r[0].heading = 0;
    r[0].headingSdDeg = c.headingSdDeg;
    r[0].goalHeading = 90;  // a target to the side: no way round
    r[0].wantsToMove = true;
    r[0].left = c.left;
    r[0].right = c.right;
    r[1].x = c.otherX;
    r[1].y = c.otherY;
    r[1].heading = 90;
    applySafetyFilter(r, 2, frame);
    EXPECT_EQ(r[0].right - r[0].left, c.right - c.left) << "the turn changed";
    if (c.cut) {
      EXPECT_LT(r[0].left + r[0].right, c.left + c.right);
      EXPECT_GE(r[0].left + r[0].right, -1);
    } else {
      EXPECT_EQ(r[0].left, c.left);
      EXPECT_EQ(r[0].right, c.right);
    }
    EXPECT_EQ(r[1].left, 0);
  }
}

// The program's wheel law: the forward speed grows with the distance and falls with
// the angle off the target, the turn grows with the angle.
void programLaw(const Body& b, SafetyRobot* r) {
  nominal(b, r);
  if (!r->wantsToMove) return;
  const double dist = goalDistance(b);
  const double rot = wrap180(r->goalHeading - b.heading);
  const int desired = std::max(20, std::min(50, static_cast<int>(20 + dist * 0.0675)));
  const double kRot = (desired - 20) / 30.0 * 0.1 + 0.1;
  const double forward = desired + 20 * std::cos(rot * kPi / 180.0);
  const int turn = static_cast<int>(rot * kRot);
  r->left = static_cast<int>(forward - turn);
  r->right = static_cast<int>(forward + turn);
}

// Robots on slots round the rectangle, each heading for the slot just ahead of it
// along the course and on the course within a diameter of its line, as the control
// cycle drives them by the program's law; returns the fewest laps any robot drove
// round the course and the closest two came.
struct RoundOutcome {
  double fewestLaps = 1e9;
  double closestPairPx = 1e9;
};

RoundOutcome driveRound(std::vector<Body> bodies, double seconds, double releaseSpacingS) {
  const std::vector<Waypoint> slots =
      expandIntoSlots({{225, 175}, {425, 175}, {425, 325}, {225, 325}}, static_cast<unsigned int>(bodies.size()));
  const unsigned int n = static_cast<unsigned int>(bodies.size());
  std::vector<SafetyRobot> robots(n);
  DelayedWheels wheels(n);
  SafetyFrame frame = arena();
  frame.courseLengthPx = courseLengthPx(slots);
  frame.areaLeftPx = 205;
  frame.areaTopPx = 155;
  frame.areaRightPx = 445;
  frame.areaBottomPx = 345;
  std::vector<double> along(n, -1.0), way(n, 0.0);
  RoundOutcome out;
  for (int k = 0; k < static_cast<int>(seconds / kFrameS); ++k) {
    for (unsigned int i = 0; i < n; ++i) {
      Body& b = bodies[i];
      const Waypoint& slot = slots[slotAheadOf(slots, b.x, b.y, 30.0)];
      b.goalX = slot.x;
      b.goalY = slot.y;
      programLaw(b, &robots[i]);
      if (k * kFrameS < i * releaseSpacingS) robots[i].left = robots[i].right = 0;
      const CoursePosition at = positionOnCourse(slots, b.x, b.y);
      if (at.offPx <= kDiameterPx) robots[i].alongPx = at.alongPx;
      // The way along the course, once on it.
      if (along[i] >= 0.0 && at.offPx <= kDiameterPx) {
        const double ahead = distanceAhead(along[i], at.alongPx, frame.courseLengthPx);
        if (ahead < 100.0) way[i] += ahead;
      }
      along[i] = at.offPx <= kDiameterPx ? at.alongPx : -1.0;
    }
    applySafetyFilter(robots.data(), n, frame);
    wheels.sendAndMove(robots, &bodies);
    for (unsigned int i = 0; i < n; ++i) {
      for (unsigned int j = i + 1; j < n; ++j) {
        const double d = std::hypot(bodies[i].x - bodies[j].x, bodies[i].y - bodies[j].y);
        out.closestPairPx = std::min(out.closestPairPx, d);
      }
    }
  }
  for (unsigned int i = 0; i < n; ++i) out.fewestLaps = std::min(out.fewestLaps, way[i] / frame.courseLengthPx);
  return out;
}

// Twenty robots fill the rectangle's course at 35 px each, the safety distance 26:
// they go round it one behind another like a queue. Each robot following the next
// once waited for the barrier's gap to open (a lap a minute), robots side by side or
// merging at the safety distance stood for good, and a start row entering the course
// jammed in front of it; here every robot laps.
TEST(SafetyFilter, TwentyRobotsFollowEachOtherRoundTheCourse) {
  struct Case {
    const char* name;
    std::vector<Body> bodies;
    double releaseSpacingS;
    double seconds;
    double laps;  // the fewest of any robot, at least
  };
  Case queue{"a queue on the course", {}, 0.0, 60.0, 2.0};
  const std::vector<Waypoint> slots = expandIntoSlots({{225, 175}, {425, 175}, {425, 325}, {225, 325}}, 20);
  for (unsigned int k = 0; k < slots.size(); ++k) {
    const Waypoint& a = slots[k];
    const Waypoint& b = slots[(k + 1) % slots.size()];
    queue.bodies.push_back({1.0 * a.x, 1.0 * a.y, imageHeadingDeg(b.x - a.x, b.y - a.y), 0, 0, 45});
  }
  // As arena-sim sets them down: one in the middle, two rows above.
  Case rows{"set down in rows above it", {{320, 250, 0, 0, 0, 45}}, 0.4, 90.0, 2.0};
  for (int k = 0; k < 19; ++k) rows.bodies.push_back({20.0 + 40 * (k % 16), 30.0 + 40 * (k / 16), 270, 0, 0, 45});
  // Two at a corner: one on the top leg, the other coming in beside the corner ahead
  // of it, their ways meeting at the safety distance.
  const Case merging{"merging at a corner", {{411, 167, 274, 0, 0, 45}, {437, 169, 251, 0, 0, 45}}, 0.0, 30.0, 2.0};
  // Ten robots jammed so: one entering from above, just outside the course's area,
  // between the head of the queue on the top leg and another one entering behind
  // it, both at the safety distance; the area's edge held the only way out between
  // them, and the two waited for it, both taking it to lead.
  const Case between{"entering between the head of the queue and another one, outside the area",
                     {{348, 171, 357, 0, 0, 45}, {363, 148, 303, 0, 0, 45}, {385, 133, 293, 0, 0, 45}},
                     0.0,
                     30.0,
                     1.5};
  for (const Case& c : {queue, rows, merging, between}) {
    SCOPED_TRACE(c.name);
    const RoundOutcome out = driveRound(c.bodies, c.seconds, c.releaseSpacingS);
    EXPECT_GE(out.fewestLaps, c.laps);
    EXPECT_GE(out.closestPairPx, safetySpacingPx(arena(), kSdPx) - 2.0);
  }
}

}  // namespace
