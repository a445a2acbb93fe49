// Waypoints reached and laps counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArenaModel.h"
#include "ArenaSession.h"
#include "Verdict.h"

namespace sim {
namespace {

// A point well inside corner k's reach, and one far from every corner.
void visit(WaypointTracker& t, int k) {
  static const Course course;
  const Waypoint& w = course.waypoints[static_cast<std::size_t>(k)];
  t.observe(w.xPx + 30.0, w.yPx - 30.0);
}
void leave(WaypointTracker& t) { t.observe(325.0, 250.0); }

TEST(WaypointTracker, CountsLapsOfFourWaypointsInTurn) {
  struct Row {
    const char* name;
    std::vector<int> corners;
    int laps;
    std::size_t visits;
  } rows[] = {
      {"one lap from corner 0", {0, 1, 2, 3}, 1, 4},
      {"three corners only", {0, 1, 2}, 0, 3},
      {"a lap may start anywhere", {2, 3, 0, 1}, 1, 4},
      {"two laps back to back", {0, 1, 2, 3, 0, 1, 2, 3}, 2, 8},
      {"a skipped corner restarts", {0, 1, 3, 0, 1, 2}, 1, 6},
      {"the wrong way round", {3, 2, 1, 0, 3}, 0, 5},
      {"lingering counts once", {0, 0, 1, 1, 2, 3}, 1, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WaypointTracker t;
    for (int k : row.corners) {
      visit(t, k);
      leave(t);
    }
    EXPECT_EQ(t.laps(), row.laps);
    EXPECT_EQ(t.visits().size(), row.visits);
  }
}

// A robot's own first corner: the count starts there and passes over the corners
// reached between (a robot from the arena's edge crosses corner 0 on its way to 2).
TEST(WaypointTracker, CountsWaypointsInTurnFromTheRobotsFirstWaypoint) {
  struct Row {
    const char* name;
    std::vector<int> corners;
    int start;
    int inTurn;
  } rows[] = {
      {"a lap from corner 1", {1, 2, 3, 0}, 1, 4},
      {"corner 0 crossed on the way to corner 2", {0, 2, 3, 0, 1, 2}, 2, 5},
      {"a corner out of turn is passed over", {3, 1, 0, 1, 2}, 3, 4},
      {"the first corner never reached", {0, 1, 2}, 3, 0},
      {"from corner 0", {0, 1, 2, 3, 0, 1}, 0, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WaypointTracker t;
    for (int k : row.corners) {
      visit(t, k);
      leave(t);
    }
    EXPECT_EQ(t.waypointsInTurnFrom(row.start), row.inTurn);
  }
}

TEST(WaypointTracker, ReachIsFiftyFivePixelsFromTheWaypoint) {
  WaypointTracker t;
  t.observe(225.0 + 55.5, 175.0);
  EXPECT_TRUE(t.visits().empty());
  t.observe(225.0 + 55.0, 175.0);
  ASSERT_EQ(t.visits().size(), 1u);
  EXPECT_EQ(t.visits()[0], 0);
}

// A waypoint file's course: a lap is every waypoint in turn, each reached within the
// course's own reach.
// A figure eight through its centre: the centre is waypoints 0 and 3, each counted
// by its index in turn (the next in turn wins where both are within reach).
TEST(WaypointTracker, CountsARepeatedPointByItsIndexInTurn) {
  Course course;
  course.waypoints = {{300, 200, 0}, {400, 100, 1}, {400, 300, 2}, {300, 200, 3}, {200, 100, 4}, {200, 300, 5}};
  struct Row {
    const char* name;
    std::vector<int> points;  // the course's indices whose point the robot visits
    std::vector<int> visits;
    int laps;
    int inTurnFromOne;
  } rows[] = {
      {"two laps", {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}, 2, 11},
      {"a lap from the second loop", {3, 4, 5, 0, 1, 2, 3}, {0, 4, 5, 0, 1, 2, 3}, 1, 3},
      {"lingering at the centre counts once", {0, 0, 1, 2, 3, 3, 4}, {0, 1, 2, 3, 4}, 0, 4},
      {"the centre out of turn: the index soonest after the last", {0, 1, 0, 4, 5, 0}, {0, 1, 3, 4, 5, 0}, 0, 1},
      {"the centre from a robot starting at 1", {1, 2, 0, 4, 5, 0, 1}, {1, 2, 3, 4, 5, 0, 1}, 1, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WaypointTracker t(course);
    for (int k : row.points) {
      const Waypoint& w = course.waypoints[static_cast<std::size_t>(k)];
      t.observe(w.xPx + 20.0, w.yPx);
      t.observe(300.0, 130.0);  // between the loops, near none
    }
    EXPECT_EQ(t.visits(), row.visits);
    EXPECT_EQ(t.laps(), row.laps);
    EXPECT_EQ(t.waypointsInTurnFrom(1), row.inTurnFromOne);
  }
}

TEST(WaypointTracker, FollowsTheCoursesWaypointsAndReach) {
  Course course;
  course.waypoints = {{100, 100, 0}, {200, 100, 1}, {300, 100, 2}, {300, 200, 3}, {200, 200, 4}, {100, 200, 5}};
  course.reachPx = 20.0;
  WaypointTracker t(course);
  t.observe(225.0, 175.0);  // a default corner: nothing here
  t.observe(100.0 + 20.5, 100.0);  // just outside the reach
  EXPECT_TRUE(t.visits().empty());
  for (int lap = 0; lap < 2; ++lap) {
    for (const Waypoint& w : course.waypoints) {
      t.observe(w.xPx, w.yPx + 19.0);
      t.observe(250.0, 150.0);  // between the rows, near none
    }
  }
  EXPECT_EQ(t.visits().size(), 12u);
  EXPECT_EQ(t.laps(), 2);
  EXPECT_EQ(t.waypointsInTurnFrom(4), 8);
}

TEST(Verdict, NamesEachRobotsWaypointsLapsAndLastCommands) {
  ArenaOptions o;
  o.robots = 3;
  ArenaModel model(o);
  RobotCommands c;
  c.left = -7;
  c.right = 12;
  c.red = 50;
  c.blue = 3;
  model.applyCommands(3457, c);
  std::vector<WaypointTracker> corners(3);
  for (int k : {0, 1, 2, 3}) visit(corners[0], k);
  // 3457 is particle 1, so its first corner is 1; 3458 was never seen.
  for (int k : {0, 1, 2}) visit(corners[1], k);
  std::vector<BoxTracker> boxes(3);
  const std::string text = formatVerdict(model, corners, boxes, {0, 1, -1}, 1);
  EXPECT_NE(text.find("robot 3456: waypoints reached (4): 0 1 2 3"), std::string::npos) << text;
  EXPECT_NE(text.find("robot 3456: laps 1,"), std::string::npos) << text;
  EXPECT_NE(text.find("robot 3457: waypoints reached (3): 0 1 2"), std::string::npos) << text;
  EXPECT_NE(text.find("robot 3458: waypoints reached (0): none"), std::string::npos) << text;
  EXPECT_NE(text.find("robot 3456: tracked as particle 0, waypoints in turn from waypoint 0: 4\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("robot 3458: never tracked"), std::string::npos) << text;
  EXPECT_NE(text.find("robot 3457: tracked as particle 1, waypoints in turn from waypoint 1: 2\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("robot 3456 last commands: wheels 0 0, led 0 0 0"), std::string::npos) << text;
  EXPECT_NE(text.find("robot 3457 last commands: wheels -7 12, led 50 0 3"), std::string::npos) << text;
  EXPECT_NE(text.find("expected 1 lap(s) per robot: NOT met"), std::string::npos) << text;
  EXPECT_FALSE(lapsMet(corners, 1));
  EXPECT_TRUE(lapsMet(corners, 0));
  EXPECT_TRUE(lapsMet(corners, -1));
}

// Robots start outside the box: only time after the first entry counts, and only
// beyond the 30 px margin.
TEST(Verdict, TimeOutsideTheBoxCountsFromTheFirstEntry) {
  BoxTracker b;
  b.observe(100.0, 100.0, 0.0);  // start, outside: not counted
  b.observe(100.0, 100.0, 1.0);
  b.observe(230.0, 180.0, 2.0);  // enters
  b.observe(440.0, 180.0, 3.0);  // beyond the box but within 30 px
  b.observe(460.0, 180.0, 4.0);  // 35 px beyond: outside from here
  b.observe(460.0, 180.0, 5.5);
  b.observe(300.0, 200.0, 6.0);
  b.observe(300.0, 200.0, 9.0);
  EXPECT_DOUBLE_EQ(b.outsideS(), 2.0);
}

// The margin is 1.5 robot diameters: 30 px for the default 20 px robot, 60 px for a
// 40 px one (0.1125 cm/px), which swings out twice as far round a corner.
TEST(Verdict, TheBoxMarginScalesWithTheRobot) {
  const struct {
    double cmPerPx;
    const char* line;
  } rows[] = {{0.225, "outside the waypoints' box + 30 px 0.0 s"}, {0.1125, "outside the waypoints' box + 60 px 0.0 s"}};
  for (const auto& row : rows) {
    ArenaOptions o;
    o.geometry.cmPerPx = row.cmPerPx;
    const std::string text = ArenaSession(o).verdict(-1);
    EXPECT_NE(text.find(row.line), std::string::npos) << text;
  }
}

// A touch before driving started or in its first 10 s counts in the total only; the
// spins of identification and calibration do not start driving.
TEST(Verdict, RobotContactsAfterTenSecondsOfDrivingAreCountedApart) {
  ArenaOptions o;
  o.robots = 2;
  ArenaModel model(o);
  RobotCommands spin;
  spin.left = -20;
  spin.right = 20;
  model.applyCommands(3456, spin);
  model.advance(1.0);
  EXPECT_LT(model.drivingStartS(), 0.0);
  RobotCommands stop;
  model.applyCommands(3456, stop);
  model.placeRobot(0, 300.0, 250.0, 0.0);
  model.placeRobot(1, 315.0, 250.0, 0.0);
  model.advance(0.1);
  RobotCommands drive;
  drive.left = 30;
  drive.right = 31;
  model.applyCommands(3456, drive);
  EXPECT_NEAR(model.drivingStartS(), 1.1, 1e-6);
  model.placeRobot(0, 100.0, 100.0, 0.0);
  model.advance(0.1);
  model.placeRobot(0, model.robots()[1].xPx - 15.0, 250.0, 0.0);  // touches again in the first 10 s
  model.advance(0.1);
  model.placeRobot(0, 100.0, 100.0, 0.0);
  model.advance(10.0);
  model.applyCommands(3456, stop);
  model.placeRobot(0, model.robots()[1].xPx - 15.0, 250.0, 0.0);  // and 10 s on
  model.advance(0.1);
  EXPECT_EQ(model.robots()[1].robotContacts, 3);
  EXPECT_EQ(model.robots()[1].robotContactsDriving, 1);
}

}  // namespace
}  // namespace sim
