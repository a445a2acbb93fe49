// What the live view's page reads: the snapshot of a session's latest frame and the
// arena's facts, as literal JSON.
#include <gtest/gtest.h>

#include <string>

#include "ArenaSession.h"
#include "LiveSnapshot.h"
#include "Verdict.h"

namespace sim {
namespace {

// Two robots: the first placed inside corner 1's reach with its light on and the
// controller's full red (50 -> #fa0000), heading 90 deg; the second where the grid
// put it, dark. One frame captured, so the snapshot is frame 1.
TEST(LiveSnapshot, ShowsTheLatestFrameOfEachRobot) {
  ArenaOptions options;
  options.robots = 2;
  ArenaSession session(options);
  const Waypoint& corner1 = options.geometry.course.waypoints[1];
  session.model().placeRobot(0, corner1.xPx - 10.0, corner1.yPx + 20.0, 3.141592653589793 / 2.0);
  RobotCommands commands;
  commands.red = 50;
  commands.backIR = true;
  session.model().applyCommands(3456, commands);
  std::string lines;
  session.frame(&lines, nullptr);

  const LiveSnapshot snapshot = takeSnapshot(session);
  EXPECT_EQ(snapshotJson(snapshot),
            "{\"time_s\":0.000,\"frame\":1,\"robots\":["
            "{\"address\":3456,\"x\":415.00,\"y\":195.00,\"heading\":90.0,\"led\":\"#fa0000\",\"light\":true,"
            "\"corner\":1,\"laps\":0,\"wall\":0,\"robot\":0},"
            "{\"address\":3457,\"x\":20.00,\"y\":30.00,\"heading\":0.0,\"led\":\"#999999\",\"light\":false,"
            "\"corner\":-1,\"laps\":0,\"wall\":0,\"robot\":0}]}");
}

TEST(LiveSnapshot, ArenaFactsAreThePicturesCornersAndColours) {
  EXPECT_EQ(arenaJson(ArenaGeometry{}),
            "{\"width\":640,\"height\":480,\"cm_per_px\":0.2250,\"robot_radius\":10.00,\"reach\":55.0,"
            "\"corners\":[{\"x\":225,\"y\":175,\"name\":\"red\",\"led\":\"#fa0000\"},"
            "{\"x\":425,\"y\":175,\"name\":\"green\",\"led\":\"#00fa00\"},"
            "{\"x\":425,\"y\":325,\"name\":\"blue\",\"led\":\"#0000fa\"},"
            "{\"x\":225,\"y\":325,\"name\":\"yellow\",\"led\":\"#fafa00\"}]}");
}

}  // namespace
}  // namespace sim
