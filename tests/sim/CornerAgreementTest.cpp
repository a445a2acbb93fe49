// arena-sim judges its verdict against its own course (it is the world, and knows
// nothing of the controller), and reads waypoint files with its own reader. The
// defaults must agree, and both readers must read a file alike, or a course would be
// driven correctly and judged wrong.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Course.h"
#include "PositionController.h"
#include "Verdict.h"
#include "CourseFile.h"
#include "WaypointFile.h"

namespace {

TEST(CornerAgreementTest, ArenaCourseIsTheControllersDefaultWaypointsInVisitingOrder) {
  const sim::Course course;
  ASSERT_EQ(static_cast<unsigned int>(course.count()), numTargetPoints);
  for (int k = 0; k < course.count(); ++k) {
    const sim::Waypoint& w = course.waypoints[static_cast<std::size_t>(k)];
    // Every pattern size the control cycle can choose must be the one course.
    for (const int* x : {patternXSmall, patternXMiddle, patternXBig}) EXPECT_EQ(w.xPx, x[k]) << k;
    for (const int* y : {patternYSmall, patternYMiddle, patternYBig}) EXPECT_EQ(w.yPx, y[k]) << k;
    EXPECT_STREQ(course.led(k).name, ledColourName(patternColour[k])) << k;
  }
  EXPECT_EQ(course.reachPx, targetDistThr);
}

// Good files and each kind of bad line, read by both programs' readers into the same
// points or refused with the same line.
TEST(WaypointFileTest, BothReadersReadGoodFilesAndNameTheFileAndLineOfABadOne) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<sim::Waypoint> points;  // empty: refused
    const char* error;
  };
  const Row rows[] = {
      {"spaces, commas, colours, comments, blank lines and CR LF",
       "# course\n\n100 100\n200,100 green\r\n  300 , 150,blue # last\n\t0 479 white\n639 0 magenta\n1 2 cyan\n"
       "3 4 yellow\n5 6 red\n",
       {{100, 100, 0}, {200, 100, 1}, {300, 150, 2}, {0, 479, 6}, {639, 0, 5}, {1, 2, 4}, {3, 4, 3}, {5, 6, 0}},
       ""},
      {"two points, no final line end", "10 10\n20 20", {{10, 10, 0}, {20, 20, 0}}, ""},
      {"a bad number", "10 10\n20 2o\n", {}, "w.txt:2: \"2o\" is not a whole number of pixels"},
      {"a fraction", "10.5 10\n20 20\n", {}, "w.txt:1: \"10.5\" is not a whole number of pixels"},
      {"one field", "10 10\n20\n", {}, "w.txt:2: 1 field(s); a waypoint is \"x y\" or \"x y colour\""},
      {"four fields", "10 10 red 4\n", {}, "w.txt:1: 4 field(s); a waypoint is \"x y\" or \"x y colour\""},
      {"an empty field", "10,,10\n", {}, "w.txt:1: an empty field; a waypoint is \"x y\" or \"x y colour\""},
      {"an unknown colour", "10 10 orange\n", {},
       "w.txt:1: unknown colour \"orange\" (red, green, blue, yellow, cyan, magenta or white)"},
      {"outside the image on the right", "10 10\n640 10\n", {}, "w.txt:2: (640, 10) lies outside the 640x480 image"},
      {"negative", "-1 10\n", {}, "w.txt:1: (-1, 10) lies outside the 640x480 image"},
      {"too few", "# one\n10 10\n", {}, "w.txt: 1 waypoint(s); a waypoint file needs 2 to 32"},
      {"empty", "", {}, "w.txt: 0 waypoint(s); a waypoint file needs 2 to 32"},
      {"a NUL after the numbers", std::string("10 10\n400 200\0garbage\n", 23), {},
       "w.txt:2: a control character (0x00); a waypoint file is text"},
      {"an escape in a comment", "10 10 # \x1b[2J\n20 20\n", {},
       "w.txt:1: a control character (0x1b); a waypoint file is text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Waypoint> program;
    std::string programError;
    const bool programRead = parseWaypointText(row.text, "w.txt", ImageSize{}, &program, &programError);
    std::vector<sim::Waypoint> arena;
    std::string arenaError;
    const bool arenaRead = sim::parseWaypoints(row.text, "w.txt", 640, 480, &arena, &arenaError);
    EXPECT_EQ(programRead, !row.points.empty());
    EXPECT_EQ(arenaRead, !row.points.empty());
    EXPECT_EQ(programError, row.error);
    EXPECT_EQ(arenaError, row.error);
    ASSERT_EQ(program.size(), row.points.size());
    ASSERT_EQ(arena.size(), row.points.size());
    for (std::size_t k = 0; k < row.points.size(); ++k) {
      EXPECT_EQ(program[k].x, row.points[k].xPx) << k;
      EXPECT_EQ(program[k].y, row.points[k].yPx) << k;
      EXPECT_STREQ(ledColourName(program[k].colour), sim::kLedColours[row.points[k].colour].name) << k;
      EXPECT_EQ(arena[k].xPx, row.points[k].xPx) << k;
      EXPECT_EQ(arena[k].yPx, row.points[k].yPx) << k;
      EXPECT_EQ(arena[k].colour, row.points[k].colour) << k;
    }
  }
  // The limit, 32 points, and one more; and an unreadable file.
  std::string many;
  for (int k = 0; k < 33; ++k) many += std::to_string(k) + " 5\n";
  std::vector<Waypoint> program;
  std::vector<sim::Waypoint> arena;
  std::string error;
  EXPECT_FALSE(parseWaypointText(many, "w.txt", ImageSize{}, &program, &error));
  EXPECT_EQ(error, "w.txt:33: more than 32 waypoints");
  EXPECT_FALSE(sim::parseWaypoints(many, "w.txt", 640, 480, &arena, &error));
  EXPECT_EQ(error, "w.txt:33: more than 32 waypoints");
  many.erase(many.rfind("32 5\n"));
  EXPECT_TRUE(parseWaypointText(many, "w.txt", ImageSize{}, &program, &error));
  EXPECT_TRUE(sim::parseWaypoints(many, "w.txt", 640, 480, &arena, &error));
  EXPECT_EQ(program.size(), 32u);
  EXPECT_EQ(arena.size(), 32u);
  EXPECT_FALSE(readWaypointFile("no-such-dir/w.txt", ImageSize{}, &program, &error));
  EXPECT_EQ(error.rfind("no-such-dir/w.txt: cannot be read (", 0), 0u) << error;
  EXPECT_FALSE(sim::readWaypointFile("no-such-dir/w.txt", 640, 480, &arena, &error));
  EXPECT_EQ(error.rfind("no-such-dir/w.txt: cannot be read (", 0), 0u) << error;
}

// Only a regular file of at most 64 KiB is read: a directory, a FIFO (whose open
// would wait for a writer) and an endless device are refused before they are opened.
TEST(WaypointFileTest, OnlyARegularFileOfAtMost64KiBIsRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("waypoints-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string points = "10 10\n20 20\n";
  const auto fileOf = [&dir](const char* name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  std::vector<std::pair<std::string, std::string>> rows = {  // path, error ("" when read)
      {fileOf("exactly.txt", points + std::string(kMaxWaypointFileBytes - points.size(), '\n')), ""},
      {fileOf("larger.txt", points + std::string(kMaxWaypointFileBytes - points.size() + 1, '\n')),
       ": is larger than 64 KiB"},
      {dir.string(), ": is a directory"},
  };
#ifndef _WIN32
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  rows.push_back({fifo, ": is not a regular file"});
  rows.push_back({"/dev/zero", ": is not a regular file"});
#endif
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    std::vector<Waypoint> read;
    std::string error;
    EXPECT_EQ(readWaypointFile(row.first, ImageSize{}, &read, &error), row.second.empty());
    EXPECT_EQ(error, row.second.empty() ? "" : row.first + row.second);
    EXPECT_EQ(read.size(), row.second.empty() ? 2u : 0u);
  }
  fs::remove_all(dir);
}

}  // namespace
