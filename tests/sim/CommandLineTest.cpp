// The command line: overrides, the realistic profile, and clear refusals.
#include <gtest/gtest.h>

#include <vector>

#include "CommandLine.h"

namespace sim {
namespace {

CommandLineResult parse(std::vector<const char*> args, ArenaOptions* o, std::string* error) {
  args.insert(args.begin(), "arena-sim");
  return parseCommandLine(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(CommandLine, OptionsOverrideTheDefaults) {
  ArenaOptions o;
  std::string error;
  ASSERT_EQ(parse({"--port", "4000", "--radio-port=4001", "--robots", "5", "--address", "100",
                   "--start", "100,120,90", "--fps", "60", "--seed", "9", "--duration", "2.5",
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
  EXPECT_EQ(o.fps, 60);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_DOUBLE_EQ(o.durationS, 2.5);
  EXPECT_EQ(o.expectLaps, 3);
  EXPECT_EQ(o.tracePath, "t.csv");
  EXPECT_EQ(o.svgPath, "p.svg");
  EXPECT_EQ(o.latencyCsvPath, "l.csv");
  // Everything random is off by default.
  EXPECT_EQ(o.tracker.noiseSigmaPx, 0.0);
  EXPECT_FALSE(o.tracker.reflection);
  EXPECT_EQ(o.radioLossProbability, 0.0);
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
}

TEST(CommandLine, RefusesBadCommandLinesNamingTheProblem) {
  struct Row {
    std::vector<const char*> args;
    const char* message;
  } rows[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"extra"}, "unknown option 'extra'"},
      {{"--robots"}, "--robots needs a value"},
      {{"--robots", "0"}, "--robots must be from 1 to 100, not 0"},
      {{"--robots", "101"}, "--robots must be from 1 to 100"},
      {{"--fps", "abc"}, "--fps needs a whole number, not 'abc'"},
      {{"--fps", "30x"}, "--fps needs a whole number, not '30x'"},
      {{"--port", "65536"}, "--port must be from 0 to 65535"},
      {{"--drop", "1.5"}, "--drop must be from 0 to 0.9, not 1.5"},
      {{"--noise", "nan"}, "--noise needs a number, not 'nan'"},
      {{"--start", "1,2"}, "--start needs X,Y,THETA"},
      {{"--start", "5,250,0"}, "--start puts the robot outside the arena"},
      {{"--duration", "0"}, "--duration must be from"},
      {{"--reflection=1"}, "--reflection takes no value"},
      {{"--trace", ""}, "--trace needs a file name"},
      {{"--port", "3001"}, "--port and --radio-port must differ"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    ArenaOptions o;
    std::string error;
    EXPECT_EQ(parse(row.args, &o, &error), CommandLineResult::error);
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sim
