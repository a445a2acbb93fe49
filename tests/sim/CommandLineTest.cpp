// The command line: overrides, the realistic profile, and clear refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace sim {
namespace {

// Puts a program name in front, since the parser is handed an argc and argv in the form main gets
// them. The vector is taken by value, so the insertion leaves the caller's row alone. No null
// pointer follows the last argument: the count is the only end mark.
CommandLineResult parse(std::vector<const char*> args, ArenaOptions* o, std::string* error) {
  args.insert(args.begin(), "arena-sim");
  return parseCommandLine(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(CommandLine, OptionsOverrideTheDefaults) {
  ArenaOptions o;
  std::string error;
  ASSERT_EQ(parse({"--port", "4000", "--radio-port=4001", "--robots", "5", "--address", "100",
                   "--start", "100,120,90", "--fps", "500", "--extra-particles", "99", "--seed",
                   "9", "--duration", "2.5",
                   "--expect-laps", "3", "--trace", "t.csv", "--svg", "p.svg", "--latency-csv",
                   "l.csv"},
                  &o, &error),
            CommandLineResult::run)
      << error;
  EXPECT_EQ(o.trackingPort, 4000);
  EXPECT_EQ(o.radioPort, 4001);
  EXPECT_EQ(o.robots, 5);
  EXPECT_EQ(o.firstAddress, 100);
  EXPECT_DOUBLE_EQ(o.start.xPx, 100.0);
  EXPECT_DOUBLE_EQ(o.start.yPx, 120.0);
  EXPECT_DOUBLE_EQ(o.start.headingDeg, 90.0);
  EXPECT_EQ(o.fps, 500);
  EXPECT_EQ(o.tracker.extraParticles, 99);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_DOUBLE_EQ(o.durationS, 2.5);
  EXPECT_EQ(o.expectLaps, 3);
  EXPECT_EQ(o.tracePath, "t.csv");
  EXPECT_EQ(o.svgPath, "p.svg");
  EXPECT_EQ(o.latencyCsvPath, "l.csv");
  // Everything random is off by default.
  EXPECT_EQ(o.tracker.noiseSigmaPx, 0.0);
  EXPECT_FALSE(o.tracker.reflection);
  EXPECT_FALSE(o.tracker.movingReflection);
  EXPECT_EQ(o.radioLossProbability, 0.0);
  ArenaOptions m;
  ASSERT_EQ(parse({"--moving-reflection"}, &m, &error), CommandLineResult::run);
  EXPECT_TRUE(m.tracker.movingReflection);
}

// Another camera: its image, its scale (the robot's size in pixels follows) and the
// default start at the same place in it; the course from a waypoint file; the address
// the tracking server listens on.
TEST(CommandLine, AnotherCameraAndCourse) {
  // This process's own file: another suite on the machine may run this test too.
  const std::string file =
      ::testing::TempDir() + "arena-sim-course-" + std::to_string(getpid()) + ".txt";
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("100 100 white\n900 100\n900 700 blue\n", f);
    std::fclose(f);
  }
  ArenaOptions o;
  std::string error;
  ASSERT_EQ(parse({"--waypoints", file.c_str(), "--image", "1280x960", "--scale", "0.1125", "--reach", "40", "--bind",
                   "0.0.0.0"},
                  &o, &error),
            CommandLineResult::run)
      << error;
  EXPECT_EQ(o.geometry.widthPx, 1280);
  EXPECT_EQ(o.geometry.heightPx, 960);
  EXPECT_DOUBLE_EQ(o.geometry.robotRadiusPx(), 20.0);
  EXPECT_DOUBLE_EQ(o.start.xPx, 640.0);
  EXPECT_DOUBLE_EQ(o.start.yPx, 500.0);
  ASSERT_EQ(o.geometry.course.count(), 3);
  EXPECT_EQ(o.geometry.course.waypoints[2].xPx, 900);
  EXPECT_STREQ(o.geometry.course.led(0).name, "white");
  EXPECT_STREQ(o.geometry.course.led(1).name, "red");
  EXPECT_EQ(o.geometry.course.reachPx, 40.0);
  EXPECT_EQ(o.bindAddress, "0.0.0.0");
  // The same file does not fit the default image.
  ArenaOptions d;
  EXPECT_EQ(parse({"--waypoints", file.c_str()}, &d, &error), CommandLineResult::error);
  EXPECT_EQ(error, file + ":2: (900, 100) lies outside the 640x480 image");
  EXPECT_EQ(d.bindAddress, "127.0.0.1");
  std::remove(file.c_str());
}

TEST(CommandLine, RealisticSwitchesEverythingOnAndLaterOptionsOverride) {
  ArenaOptions o;
  std::string error;
  ASSERT_EQ(parse({"--realistic", "--latency", "0"}, &o, &error), CommandLineResult::run);
  EXPECT_GT(o.tracker.noiseSigmaPx, 0.0);
  EXPECT_EQ(o.tracker.latencyFrames, 0);
  EXPECT_GT(o.tracker.dropProbability, 0.0);
  EXPECT_TRUE(o.tracker.reflection);
  EXPECT_GT(o.geometry.leftWheelGain, o.geometry.rightWheelGain);
  EXPECT_GT(o.radioLossProbability, 0.0);
  EXPECT_EQ(parse({"--help"}, &o, &error), CommandLineResult::help);
  EXPECT_EQ(parse({"--robots", "2", "--version"}, &o, &error), CommandLineResult::version);
}

// The live view is on at 8080 by default; a port on the command line is marked as
// asked for (taking it is then a must), and the later of --view-port and --no-view wins.
TEST(CommandLine, LiveViewPortAndSwitch) {
  // --no-view leaves viewPort and viewPortGiven as they were, so a port given before it is still
  // recorded. The last row shares 8080 between the tracking port and the unused view port, which
  // is accepted only because the view is off; the refusal table below has the same port with the
  // view on.
  struct Row {
    std::vector<const char*> args;
    bool liveView;
    int viewPort;
    bool viewPortGiven;
  } rows[] = {
      {{}, true, 8080, false},
      {{"--view-port", "9000"}, true, 9000, true},
      {{"--view-port=0"}, true, 0, true},
      {{"--no-view"}, false, 8080, false},
      {{"--view-port", "9000", "--no-view"}, false, 9000, true},
      {{"--no-view", "--view-port", "9000"}, true, 9000, true},
      {{"--no-view", "--port", "8080"}, false, 8080, false},
  };
  for (const Row& row : rows) {
    std::string args;
    for (const char* a : row.args) args += std::string(a) + " ";
    SCOPED_TRACE(args);
    // New options for each row, or a port or switch from one row would show up in the next.
    ArenaOptions o;
    std::string error;
    ASSERT_EQ(parse(row.args, &o, &error), CommandLineResult::run) << error;
    EXPECT_EQ(o.liveView, row.liveView);
    EXPECT_EQ(o.viewPort, row.viewPort);
    EXPECT_EQ(o.viewPortGiven, row.viewPortGiven);
  }
}

// Several rows clash with a default rather than with another argument: --port 3001 meets the
// default radio port, --view-port 3000 the default tracking port. A start is judged with the
// robot's body, not its centre alone: x = 795 is inside an 800 px wide image but is refused. The
// scale limit is exclusive: 4.5 / 0.3 gives exactly 15 px and is refused.
TEST(CommandLine, RefusesBadCommandLinesNamingTheProblem) {
  struct Row {
    std::vector<const char*> args;
    // A part of the expected error, so a row can pin just the words that matter; two rows may
    // check different parts of one message. Empty means the command line must be accepted.
    const char* message;
  } rows[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"extra"}, "unknown option 'extra'"},
      {{"--robots"}, "--robots needs a value"},
      {{"--robots", "0"}, "--robots must be from 1 to 100, not 0"},
      {{"--robots", "101"}, "--robots must be from 1 to 100"},
      {{"--fps", "abc"}, "--fps needs a whole number, not 'abc'"},
      {{"--fps", "30x"}, "--fps needs a whole number, not '30x'"},
      {{"--fps", "501"}, "--fps must be from 1 to 500, not 501"},
      {{"--extra-particles", "1001"}, "--extra-particles must be from 0 to 1000"},
      {{"--port", "65536"}, "--port must be from 0 to 65535"},
      {{"--drop", "1.5"}, "--drop must be from 0 to 0.9, not 1.5"},
      {{"--noise", "nan"}, "--noise needs a number, not 'nan'"},
      {{"--start", "1,2"}, "--start needs X,Y,THETA"},
      {{"--start", "5,250,0"}, "--start puts the robot outside the arena"},
      {{"--duration", "0"}, "--duration must be from"},
      {{"--reflection=1"}, "--reflection takes no value"},
      {{"--trace", ""}, "--trace needs a file name"},
      {{"--port", "3001"}, "--port and --radio-port must differ"},
      {{"--view-port", "65536"}, "--view-port must be from 0 to 65535"},
      {{"--view-port", "3000"}, "--view-port and --port must differ"},
      {{"--port", "8080"}, "--view-port and --port must differ"},
      {{"--no-view=yes"}, "--no-view takes no value"},
      {{"--image", "640"}, "--image needs WxH"},
      {{"--image", "50x480"}, "--image needs WxH"},
      {{"--scale", "0.3"}, "--scale 0.3: the 4.5 cm robot would be 15.0 px across, and identification needs"},
      {{"--scale", "0.3"}, "(a scale below 0.3 cm/px)"},
      {{"--waypoints", "no-such-file.txt"}, "no-such-file.txt: cannot be read"},
      {{"--reach", "0"}, "--reach must be from 1"},
      {{"--bind", "camera-pc"}, "--bind needs an IPv4 address"},
      {{"--bind", "10.0.0.256"}, "--bind needs an IPv4 address"},
      // The start pose is checked against the image, whatever the order.
      {{"--start", "700,250,0", "--image", "800x600"}, ""},
      {{"--image", "800x600", "--start", "795,250,0"}, "--start puts the robot outside the arena"},
      {{"--image", "400x300"}, "--image 400x300: the default waypoint (425, 175) lies outside it"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    ArenaOptions o;
    std::string error;
    // The expected result is derived from the message: a non-empty one calls for an error, an
    // empty one for a run.
    EXPECT_EQ(parse(row.args, &o, &error), *row.message != '\0' ? CommandLineResult::error : CommandLineResult::run);
    // An empty text is found at position 0 of any string, so for the accepted row this check
    // always passes and the result above decides.
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sim
