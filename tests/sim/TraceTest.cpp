// Reproducible runs, the trace, the picture and the latency log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ArenaSession.h"
#include "LatencyLog.h"
#include "PathPicture.h"

namespace sim {
namespace {

std::string readAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

ArenaOptions realistic(std::uint32_t seed) {
  ArenaOptions o;
  o.robots = 3;
  o.seed = seed;
  o.tracker.noiseSigmaPx = kRealisticNoisePx;
  o.tracker.latencyFrames = kRealisticLatencyFrames;
  o.tracker.dropProbability = kRealisticDropProbability;
  o.tracker.reflection = true;
  o.geometry.leftWheelGain = 1.02;
  o.geometry.rightWheelGain = 0.98;
  return o;
}

// Ten seconds of a scripted run at 30 fps: the trace and the lines sent.
std::string run(const ArenaOptions& o) {
  ArenaSession session(o);
  std::FILE* f = std::tmpfile();
  session.trace().attach(f);
  std::string lines;
  for (int frame = 0; frame < 300; ++frame) {
    if (frame % 45 == 0) {
      for (const SimRobot& r : std::vector<SimRobot>(session.model().robots())) {
        RobotCommands c;
        c.left = 20 + (frame / 45) * 5;
        c.right = 40 - (frame / 45) * 7;
        c.red = frame / 10;
        c.backIR = true;
        c.obstacleAvoidance = frame > 150;
        session.model().applyCommands(r.address, c);
      }
    }
    session.advanceTo(frame / 30.0);
    std::uint32_t number = 0;
    session.frame(&lines, &number);
  }
  session.trace().close();
  std::string text = readAll(f) + lines + session.picture().svg(session.model());
  session.trace().close();
  std::fclose(f);
  return text;
}

TEST(ArenaSession, ASeededRunIsTheSameEveryTime) {
  const std::string first = run(realistic(7));
  EXPECT_EQ(first, run(realistic(7)));
  EXPECT_NE(first, run(realistic(8)));
  // 300 frames of 3 robots and a header; the frame column is numbers only.
  EXPECT_NE(first.find(",300,3458,"), std::string::npos);
  EXPECT_EQ(first.find(",end,"), std::string::npos);
}

TEST(ArenaSession, TraceRowsCarryPoseCommandsAndLed) {
  ArenaOptions o;
  ArenaSession session(o);
  std::FILE* f = std::tmpfile();
  session.trace().attach(f);
  RobotCommands c;
  c.left = 40;
  c.right = 40;
  c.green = 25;
  c.backIR = true;
  session.model().applyCommands(3456, c);
  session.advanceTo(1.0);
  std::string lines;
  session.frame(&lines, nullptr);
  session.trace().close();
  const std::string text = readAll(f);
  std::fclose(f);
  // 40 * 0.25 cm/s for 1 s = 10 cm = 44.44 px to the right.
  EXPECT_EQ(text,
            "time_s,frame,address,x_px,y_px,heading_deg,left,right,red,green,blue,back_ir,avoidance\n"
            "1.0000,1,3456,364.44,250.00,0.0,40,40,0,25,0,1,0\n");
}

// With latency the stream sends older captures; the trace row of a capture and the
// FRAMENUMBER it is later sent with are the same number.
TEST(ArenaSession, TraceFramesAreTheStreamsFrameNumbers) {
  ArenaOptions o;
  o.tracker.latencyFrames = 2;
  o.tracker.dropProbability = 0.0;
  ArenaSession session(o);
  std::FILE* f = std::tmpfile();
  session.trace().attach(f);
  RobotCommands c;
  c.left = 30;
  c.right = 50;
  c.backIR = true;
  session.model().applyCommands(3456, c);
  std::vector<std::uint32_t> sent;
  std::string lines;
  for (int frame = 1; frame <= 6; ++frame) {
    session.advanceTo(frame / 30.0);
    std::uint32_t number = 0;
    if (session.frame(&lines, &number)) sent.push_back(number);
  }
  session.trace().close();
  const std::string text = readAll(f);
  std::fclose(f);
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_NE(lines.find("$FRAMENUMBER,1*"), std::string::npos);
  EXPECT_NE(lines.find("$FRAMENUMBER,4*"), std::string::npos);
  for (const char* row : {"0.0333,1,3456,", "0.2000,6,3456,"}) EXPECT_NE(text.find(row), std::string::npos) << row;
  EXPECT_EQ(session.framesCaptured(), 6u);
}

TEST(PathPicture, DrawsTheRectangleAndPathsInScaledLedColours) {
  EXPECT_EQ(strokeColour(0, 0, 0), "#999999");
  EXPECT_EQ(strokeColour(50, 0, 0), "#fa0000");
  EXPECT_EQ(strokeColour(0, 10, 51), "#0032ff");
  ArenaSession session{ArenaOptions{}};
  RobotCommands c;
  c.left = c.right = 50;
  c.red = 50;
  session.model().applyCommands(3456, c);
  std::string lines;
  for (int i = 0; i < 10; ++i) {
    session.advanceTo(i / 30.0);
    session.frame(&lines, nullptr);
  }
  const std::string svg = session.picture().svg(session.model());
  EXPECT_NE(svg.find("points=\"225,175 425,175 425,325 225,325 \""), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#fa0000\" points=\"320.0,250.0 "), std::string::npos) << svg;
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

// The number after `key` in `text` from `from` on, or -1 when the key is not there.
double numberAfter(const std::string& text, const std::string& key, std::size_t from = 0) {
  const std::size_t at = text.find(key, from);
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
}

// A robot placed frame by frame along the rectangle in 5 px steps from its start:
// two laps by the verdict's count, then on to corner 1. The picture must mark the
// start, point its arrows along the travel, draw the older laps fainter, and carry
// the legend and a scale bar true to the arena's scale.
TEST(PathPicture, MarksStartDirectionAndLapsAndHasALegendAndAScaleBar) {
  ArenaSession session{ArenaOptions{}};
  RobotCommands c;
  c.red = 50;
  session.model().applyCommands(3456, c);
  const double route[][2] = {{320, 250}, {225, 175}, {425, 175}, {425, 325}, {225, 325}, {225, 175},
                             {425, 175}, {425, 325}, {225, 325}, {225, 175}, {425, 175}};
  std::string lines;
  session.frame(&lines, nullptr);  // at the start pose, (320, 250)
  double travelled = 0.0;
  for (std::size_t leg = 1; leg < sizeof route / sizeof route[0]; ++leg) {
    const double dx = route[leg][0] - route[leg - 1][0];
    const double dy = route[leg][1] - route[leg - 1][1];
    const double length = std::hypot(dx, dy);
    travelled += length;
    const int steps = static_cast<int>(std::ceil(length / 5.0));
    for (int k = 1; k <= steps; ++k) {
      const double f = static_cast<double>(k) / steps;
      session.model().placeRobot(0, route[leg - 1][0] + f * dx, route[leg - 1][1] + f * dy, std::atan2(-dy, dx));
      session.frame(&lines, nullptr);
    }
  }
  ASSERT_EQ(session.corners()[0].laps(), 2);
  const std::string svg = session.picture().svg(session.model());

  // The start marker, a 10 px square, is centred on the first pose.
  EXPECT_NE(svg.find("<rect class=\"start\" x=\"315.0\" y=\"245.0\""), std::string::npos) << svg;

  // An arrow per 50 px of path, the first pointing along the first leg (up and left).
  std::size_t arrows = 0;
  for (std::size_t at = svg.find("class=\"arrow\" points"); at != std::string::npos;
       at = svg.find("class=\"arrow\" points", at + 1))
    ++arrows;
  EXPECT_NEAR(static_cast<double>(arrows), travelled / 50.0 + 1.0, 2.0);  // one more in the legend
  float tipX, tipY, baseX, baseY;
  ASSERT_EQ(std::sscanf(svg.c_str() + svg.find("class=\"arrow\" points=\""), "class=\"arrow\" points=\"%f,%f %f,%f",
                        &tipX, &tipY, &baseX, &baseY),
            4);
  EXPECT_LT(tipX, baseX);
  EXPECT_LT(tipY, baseY);

  // Three laps' stretches (0, 1 done, the last going on), older ones fainter.
  std::vector<double> opacity;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
    opacity.push_back(numberAfter(svg, "stroke-opacity=\"", at));
  }
  ASSERT_EQ(opacity.size(), 3u) << svg;
  EXPECT_LT(opacity[0], opacity[1]);
  EXPECT_LT(opacity[1], opacity[2]);
  EXPECT_EQ(opacity[2], 1.0);

  // Each legend entry's swatch is in the colour the paths use for that corner.
  const struct {
    const char* text;
    std::string colour;
  } legend[] = {{">red 0<", strokeColour(50, 0, 0)},
                {">green 1<", strokeColour(0, 50, 0)},
                {">blue 2<", strokeColour(0, 0, 50)},
                {">yellow 3<", strokeColour(50, 50, 0)}};
  for (const auto& entry : legend) {
    const std::size_t at = svg.find(entry.text);
    ASSERT_NE(at, std::string::npos) << entry.text;
    EXPECT_EQ(svg.compare(svg.rfind("stroke=\"", at) + 8, 7, entry.colour), 0) << entry.text;
  }
  // 10 cm at 0.225 cm/px is 44.4 px.
  EXPECT_NE(svg.find(">10 cm</text>"), std::string::npos);
  const std::size_t bar = svg.find("<line class=\"scale\"");
  ASSERT_NE(bar, std::string::npos);
  EXPECT_NEAR(numberAfter(svg, "x2=\"", bar) - numberAfter(svg, "x1=\"", bar), 10.0 / 0.225, 0.06);
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

// Three robots driving with the same LED colour: each path keeps its own dash
// pattern, each start marker names its robot, and a legend row pairs the patterns
// with the addresses.
TEST(PathPicture, SeveralRobotsPathsAreToldApartByDashPatternAndLabel) {
  ArenaOptions o;
  o.robots = 3;
  ArenaSession session{o};
  RobotCommands c;
  c.left = c.right = 50;
  c.red = 50;
  for (int address : {3456, 3457, 3458}) session.model().applyCommands(address, c);
  std::string lines;
  for (int i = 0; i < 10; ++i) {
    session.advanceTo(i / 30.0);
    session.frame(&lines, nullptr);
  }
  const std::string svg = session.picture().svg(session.model());
  EXPECT_NE(svg.find("height=\"560\""), std::string::npos);  // 480 arena + 56 legend + 24 robot row

  std::vector<std::string> dashes;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
    const std::size_t end = svg.find('>', at);
    const std::size_t dash = svg.find("stroke-dasharray=\"", at);
    dashes.push_back(dash < end ? svg.substr(dash + 18, svg.find('"', dash + 18) - dash - 18) : "");
  }
  EXPECT_EQ(dashes, (std::vector<std::string>{"", robotDash(1), robotDash(2)})) << svg;
  EXPECT_NE(std::string(robotDash(1)), robotDash(2));

  for (const char* address : {">3456<", ">3457<", ">3458<"}) {
    SCOPED_TRACE(address);
    const std::size_t label = svg.find("class=\"start-label\"");
    EXPECT_NE(svg.find(address, label), std::string::npos);
  }
  std::size_t legendEntries = 0;
  for (std::size_t at = svg.find("class=\"robot-line\""); at != std::string::npos;
       at = svg.find("class=\"robot-line\"", at + 1))
    ++legendEntries;
  EXPECT_EQ(legendEntries, 3u);

  // A lone robot's picture has none of it.
  ArenaSession one{ArenaOptions{}};
  one.frame(&lines, nullptr);
  const std::string alone = one.picture().svg(one.model());
  EXPECT_EQ(alone.find("stroke-dasharray", alone.find("<polyline")), std::string::npos);  // the rectangle's only
  EXPECT_EQ(alone.find("robot-line"), std::string::npos);
  EXPECT_EQ(alone.find("start-label"), std::string::npos);
  EXPECT_NE(alone.find("height=\"536\""), std::string::npos);
}

// A course in all seven colours, its first point red and visited twice: the legend
// names every colour with its waypoints (on a second row where one is not enough),
// the point is labelled with both numbers, and white shows on the floor (its
// waypoint, swatch and path ringed dark).
TEST(PathPicture, LegendShowsEveryColourUsedAndWhiteIsOutlined) {
  ArenaOptions o;
  o.geometry.course.waypoints = {{200, 150, 0}, {300, 150, 1}, {400, 150, 2}, {450, 250, 3},
                                 {400, 350, 4}, {300, 350, 5}, {200, 350, 6}, {200, 150, 0}};
  ArenaSession session{o};
  RobotCommands c;
  c.left = c.right = 50;
  c.red = c.green = c.blue = 50;
  session.model().applyCommands(3456, c);
  std::string lines;
  for (int i = 0; i < 10; ++i) {
    session.advanceTo(i / 30.0);
    session.frame(&lines, nullptr);
  }
  const std::string svg = session.picture().svg(session.model());
  for (const char* entry : {">red 0 7<", ">green 1<", ">blue 2<", ">yellow 3<", ">cyan 4<", ">magenta 5<", ">white 6<"}) {
    EXPECT_NE(svg.find(entry), std::string::npos) << entry << "\n" << svg;
  }
  EXPECT_NE(svg.find("height=\"560\""), std::string::npos);  // 480 arena + 56 legend + a second colour row
  EXPECT_NE(svg.find(">0 7</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">7</text>"), std::string::npos);
  const std::string white = strokeColour(50, 50, 50);
  EXPECT_NE(svg.find("class=\"waypoint\" cx=\"200\" cy=\"350\" r=\"4\" fill=\"" + white + "\" stroke=\"#333333\""),
            std::string::npos);
  const std::size_t label = svg.find(">white 6<");
  const std::string entry = svg.substr(svg.rfind('\n', label) + 1, label - svg.rfind('\n', label));
  EXPECT_EQ(entry.find("<rect"), 0u) << entry;  // the outline, under the swatch
  EXPECT_NE(entry.find("stroke=\"#333333\"/><line"), std::string::npos) << entry;
  const std::size_t outline = svg.find("<polyline class=\"outline\"");
  ASSERT_NE(outline, std::string::npos);
  EXPECT_NE(svg.find("stroke=\"" + white + "\"", outline), std::string::npos);
}

TEST(LatencyLog, PairsEachFrameWithTheFirstLaterWheelSetting) {
  std::FILE* f = std::tmpfile();
  LatencyLog log;
  log.attach(f);
  log.frameWritten(1, 1000);
  log.frameWritten(2, 2000);
  log.wheelCommand(900, 950);    // set before frame 1 was written: answers nothing
  log.wheelCommand(1500, 1600);  // answers frame 1
  log.wheelCommand(1500, 1700);  // the same setting again: frame 2 still waits
  log.frameWritten(3, 3000);
  log.wheelCommand(3500, 3900);  // answers frames 2 and 3 at once
  log.frameWritten(4, 4000);
  log.close();                   // frame 4 never answered
  EXPECT_EQ(readAll(f),
            "frame,frame_write_ns,wheel_set_ns,arrival_ns\n"
            "1,1000,1500,1600\n"
            "2,2000,3500,3900\n"
            "3,3000,3500,3900\n"
            "4,4000,,\n");
  std::fclose(f);
}

}  // namespace
}  // namespace sim
