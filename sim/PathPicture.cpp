#include "PathPicture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Verdict.h"

namespace sim {

namespace {

// A point is kept when the robot moved this far from the last kept one [px] or
// its colour changed; longer paths are thinned so memory stays bounded.
constexpr float kMinStepPx = 1.0f;
constexpr std::size_t kMaxPointsPerRobot = 40000;

// An arrowhead per this much path [px]: about one per second at the controller's
// cruise, a few per leg of the rectangle, and none for a robot spinning on the spot.
constexpr double kArrowSpacingPx = 50.0;
// The direction an arrowhead shows is taken over at least this much path [px], so
// the short steps kept for a colour change do not turn it.
constexpr double kArrowBaselinePx = 3.0;
// Height of the legend strip under the arena [px], and of its row naming each
// robot's line when there are several.
constexpr int kLegendPx = 56;
constexpr int kRobotLegendPx = 24;
// The paths of several robots share the LED colours (every robot shows the colour of
// the corner it heads for), so each robot's line has its own dash pattern, repeating
// after kDashCount robots; robot 0's is solid, as a lone robot's.
constexpr std::size_t kDashCount = 6;
constexpr const char* kDash[kDashCount] = {"", "10,4", "3,3", "10,3,3,3", "16,4,3,4", "6,6"};
constexpr double kScaleBarCm = 10.0;

std::uint8_t channel(int value) { return static_cast<std::uint8_t>(std::max(0, std::min(255, value))); }

std::uint16_t lapIndex(int laps) { return static_cast<std::uint16_t>(std::max(0, std::min(65535, laps))); }

// An arrowhead 8 px long with its middle at (x, y) pointing along (ux, uy), a unit
// vector; the tip comes first in the points.
void appendArrow(std::string* out, double x, double y, double ux, double uy, const std::string& colour,
                 double opacity) {
  char text[256];
  std::snprintf(text, sizeof text,
                "<polygon class=\"arrow\" points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\" "
                "fill-opacity=\"%.2f\"/>\n",
                x + 4.0 * ux, y + 4.0 * uy, x - 4.0 * ux - 3.5 * uy, y - 4.0 * uy + 3.5 * ux,
                x - 4.0 * ux + 3.5 * uy, y - 4.0 * uy - 3.5 * ux, colour.c_str(), opacity);
  *out += text;
}

// A 10 px square around the first position with a tick along the first heading.
void appendStart(std::string* out, double x, double y, double headingRad) {
  char text[256];
  std::snprintf(text, sizeof text,
                "<rect class=\"start\" x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"10\" fill=\"none\" "
                "stroke=\"#000000\" stroke-width=\"1.5\"/>\n"
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n",
                x - 5.0, y - 5.0, x, y, x + 10.0 * std::cos(headingRad), y - 10.0 * std::sin(headingRad));
  *out += text;
}

// Each LED colour the course uses, in the order of first use, with the waypoints
// it shows ("red 0 4").
struct ColourEntry {
  const LedColour* colour;
  std::string text;
};

std::vector<ColourEntry> colourEntries(const Course& course) {
  std::vector<ColourEntry> entries;
  for (int k = 0; k < course.count(); ++k) {
    const LedColour& e = course.led(k);
    auto it = std::find_if(entries.begin(), entries.end(), [&e](const ColourEntry& c) { return c.colour == &e; });
    if (it == entries.end()) {
      entries.push_back({&e, e.name});
      it = entries.end() - 1;
    }
    it->text += " " + std::to_string(k);
  }
  return entries;
}

// Colour entries go in rows from kColoursX to the picture's right edge; a legend row
// is kLegendRowPx high.
constexpr int kColoursX = 168;
constexpr int kLegendRowPx = 24;
int entryWidth(const ColourEntry& e) { return 32 + 7 * static_cast<int>(e.text.size()); }

// The rows the colour entries need: one at least, more when they do not fit one.
int colourRows(const ArenaGeometry& g) {
  int rows = 1;
  int x = kColoursX;
  for (const ColourEntry& e : colourEntries(g.course)) {
    if (x > kColoursX && x + entryWidth(e) > g.widthPx) {
      ++rows;
      x = kColoursX;
    }
    x += entryWidth(e);
  }
  return rows;
}

// A colour the page's background would hide gets a dark outline.
bool isLight(const LedColour& e) { return e.red > 0 && e.green > 0 && e.blue > 0; }

// The strip under the arena: which LED colour means which waypoint (every colour the
// course uses, drawn as the paths are at the controller's full level), then the
// marks beside a scale bar.
void appendLegend(std::string* out, const ArenaGeometry& g) {
  const int row1 = g.heightPx + 22;
  char text[512];
  std::snprintf(text, sizeof text,
                "<text x=\"8\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#333333\">"
                "LED colour &#8594; waypoint:</text>\n",
                row1);
  *out += text;
  int x = kColoursX;
  int row = row1;
  for (const ColourEntry& e : colourEntries(g.course)) {
    if (x > kColoursX && x + entryWidth(e) > g.widthPx) {
      row += kLegendRowPx;
      x = kColoursX;
    }
    const LedColour& c = *e.colour;
    if (isLight(c)) {
      std::snprintf(text, sizeof text,
                    "<rect x=\"%d\" y=\"%d\" width=\"18\" height=\"6\" fill=\"none\" stroke=\"#333333\"/>", x - 1,
                    row - 7);
      *out += text;
    }
    std::snprintf(text, sizeof text,
                  "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke-width=\"4\" stroke=\"%s\"/>"
                  "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                  "fill=\"#333333\">%s</text>\n",
                  x, row - 4, x + 16, row - 4, strokeColour(c.red, c.green, c.blue).c_str(), x + 20, row,
                  e.text.c_str());
    *out += text;
    x += entryWidth(e);
  }

  const int row2 = row + kLegendRowPx;
  const double barPx = kScaleBarCm / g.cmPerPx;
  std::snprintf(text, sizeof text,
                "<line class=\"scale\" x1=\"8.0\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#333333\" "
                "stroke-width=\"3\"/>\n"
                "<text x=\"%.1f\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                "fill=\"#333333\">%.0f cm</text>\n"
                "<text x=\"%.1f\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                "fill=\"#333333\">older laps fainter (laps as the verdict counts them)</text>\n",
                row2 - 4, 8.0 + barPx, row2 - 4, 14.0 + barPx, row2, kScaleBarCm, 70.0 + barPx, row2);
  *out += text;
  x = g.widthPx - 144;
  appendStart(out, x + 10.0, row2 - 4.0, 0.0);
  std::snprintf(text, sizeof text,
                "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                "fill=\"#333333\">start</text>\n",
                x + 22, row2);
  *out += text;
  x += 64;
  appendArrow(out, x + 6.0, row2 - 4.0, 1.0, 0.0, "#333333", 1.0);
  std::snprintf(text, sizeof text,
                "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                "fill=\"#333333\">direction</text>\n",
                x + 16, row2);
  *out += text;
}

// The row under the legend when several robots ran: each robot's dash pattern with
// its address, as many as fit the width (the patterns repeat after kDashCount).
void appendRobotLegend(std::string* out, const ArenaModel& model) {
  const ArenaGeometry& g = model.geometry();
  const int row = g.heightPx + kLegendPx + (colourRows(g) - 1) * kLegendRowPx + 14;
  char text[512];
  std::snprintf(text, sizeof text,
                "<text x=\"8\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#333333\">"
                "line &#8594; robot:</text>\n",
                row);
  *out += text;
  int x = 150;
  for (std::size_t i = 0; i < model.robots().size() && x + 80 <= g.widthPx; ++i) {
    std::snprintf(text, sizeof text,
                  "<line class=\"robot-line\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke-width=\"2\" "
                  "stroke=\"#333333\" stroke-dasharray=\"%s\"/>"
                  "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                  "fill=\"#333333\">%d</text>\n",
                  x, row - 4, x + 36, row - 4, robotDash(i), x + 40, row, model.robots()[i].address);
    *out += text;
    x += 80;
  }
}

}  // namespace

const char* robotDash(std::size_t robot) { return kDash[robot % kDashCount]; }

double lapOpacity(int lap, int lastLap) {
  if (lastLap <= 0 || lap >= lastLap) return 1.0;
  return 0.2 + 0.8 * (std::max(0, lap) + 1.0) / (lastLap + 1.0);
}

std::string strokeColour(int red, int green, int blue) {
  if (red <= 0 && green <= 0 && blue <= 0) return "#999999";
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", std::min(255, std::max(0, red) * 5),
                std::min(255, std::max(0, green) * 5), std::min(255, std::max(0, blue) * 5));
  return text;
}

void PathPicture::observe(const ArenaModel& model) {
  const std::vector<SimRobot>& robots = model.robots();
  if (paths_.size() != robots.size()) {
    paths_.resize(robots.size());
    laps_.resize(robots.size(), WaypointTracker(model.geometry().course));
  }
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const SimRobot& r = robots[i];
    // Every frame, kept point or not, as the verdict observes them.
    laps_[i].observe(r.xPx, r.yPx);
    if (starts_.size() <= i) {
      starts_.push_back(Pose{static_cast<float>(r.xPx), static_cast<float>(r.yPx),
                             static_cast<float>(r.headingRad)});
    }
    Point p{static_cast<float>(r.xPx), static_cast<float>(r.yPx), channel(r.commands.red),
            channel(r.commands.green), channel(r.commands.blue), lapIndex(laps_[i].laps())};
    std::vector<Point>& path = paths_[i];
    if (!path.empty()) {
      const Point& last = path.back();
      const bool sameColour = last.red == p.red && last.green == p.green && last.blue == p.blue;
      if (sameColour && last.lap == p.lap && std::fabs(last.xPx - p.xPx) < kMinStepPx &&
          std::fabs(last.yPx - p.yPx) < kMinStepPx)
        continue;
    }
    path.push_back(p);
    if (path.size() > kMaxPointsPerRobot) {
      std::vector<Point> thinned;
      thinned.reserve(path.size() / 2 + 1);
      for (std::size_t k = 0; k < path.size(); k += 2) thinned.push_back(path[k]);
      thinned.push_back(path.back());
      path.swap(thinned);
    }
  }
}

namespace {

// The picture's outline: the SVG element, the page and the arena with its wall.
void appendFrame(std::string* out, const ArenaGeometry& g, int height) {
  char line[512];
  std::snprintf(line, sizeof line,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\">\n"
                "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n"
                "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#fbfbf7\" "
                "stroke=\"#333333\" stroke-width=\"4\"/>\n",
                g.widthPx, height, g.widthPx, height, g.widthPx, height, g.widthPx, g.heightPx);
  *out += line;
}

// The course: its outline dashed, each waypoint with its reach circle, its LED
// colour ringed dark (a white one shows on the floor) and its number; a point the
// course visits twice is drawn once, in its first colour, with both numbers.
void appendCourse(std::string* out, const Course& course) {
  char line[512];
  *out += "<polygon points=\"";
  for (const Waypoint& w : course.waypoints) {
    std::snprintf(line, sizeof line, "%d,%d ", w.xPx, w.yPx);
    *out += line;
  }
  *out += "\" fill=\"none\" stroke=\"#bbbbbb\" stroke-width=\"1\" stroke-dasharray=\"6,4\"/>\n";
  const auto samePoint = [](const Waypoint& a, const Waypoint& b) { return a.xPx == b.xPx && a.yPx == b.yPx; };
  for (int k = 0; k < course.count(); ++k) {
    const Waypoint& w = course.waypoints[static_cast<std::size_t>(k)];
    bool drawn = false;
    for (int j = 0; j < k && !drawn; ++j) drawn = samePoint(course.waypoints[static_cast<std::size_t>(j)], w);
    if (drawn) continue;
    std::string numbers = std::to_string(k);
    for (int j = k + 1; j < course.count(); ++j) {
      if (samePoint(course.waypoints[static_cast<std::size_t>(j)], w)) numbers += " " + std::to_string(j);
    }
    std::snprintf(line, sizeof line,
                  "<circle cx=\"%d\" cy=\"%d\" r=\"%.0f\" fill=\"none\" stroke=\"#dddddd\"/>\n"
                  "<circle class=\"waypoint\" cx=\"%d\" cy=\"%d\" r=\"4\" fill=\"%s\" stroke=\"#333333\"/>\n"
                  "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                  "fill=\"#555555\">%s</text>\n",
                  w.xPx, w.yPx, course.reachPx, w.xPx, w.yPx,
                  strokeColour(course.led(k).red, course.led(k).green, course.led(k).blue).c_str(), w.xPx + 5,
                  w.yPx - 5, numbers.c_str());
    *out += line;
  }
}

// Every robot where it stands at the end: its outline, heading and address.
void appendRobots(std::string* out, const ArenaModel& model) {
  char line[512];
  const double r = model.robotRadiusPx();
  for (const SimRobot& robot : model.robots()) {
    std::snprintf(line, sizeof line,
                  "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"none\" stroke=\"#000000\"/>\n"
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\"/>\n"
                  "<text x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"10\">%d</text>\n",
                  robot.xPx, robot.yPx, r, robot.xPx, robot.yPx,
                  robot.xPx + r * std::cos(robot.headingRad), robot.yPx - r * std::sin(robot.headingRad),
                  robot.xPx + r + 2.0, robot.yPx + 4.0, robot.address);
    *out += line;
  }
}

// The run in one line at the arena's bottom left.
void appendCaption(std::string* out, const ArenaModel& model) {
  char line[256];
  std::snprintf(line, sizeof line,
                "<text x=\"8\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                "fill=\"#333333\">arena-sim: %zu robot(s), %.1f s</text>\n",
                model.geometry().heightPx - 10, model.robots().size(), model.timeS());
  *out += line;
}

}  // namespace

namespace {

// LED levels of this much or more in every channel (of 50) draw nearly white.
constexpr int kLightLevel = 40;

}  // namespace

// The points of robot's path from `from` to `to` (clipped to the path).
void PathPicture::appendPoints(std::string* out, std::size_t robot, std::size_t from, std::size_t to) const {
  const std::vector<Point>& path = paths_[robot];
  char line[64];
  for (std::size_t m = from; m <= to && m < path.size(); ++m) {
    std::snprintf(line, sizeof line, "%.1f,%.1f ", static_cast<double>(path[m].xPx), static_cast<double>(path[m].yPx));
    *out += line;
  }
}

// One robot's path as polylines, one per stretch of one colour and lap; each ends at
// the first point of the next stretch so the path has no gaps.
void PathPicture::appendPathLines(std::string* out, std::size_t robot) const {
  const std::vector<Point>& path = paths_[robot];
  const int lastLap = path.back().lap;
  char line[64];
  std::size_t k = 0;
  while (k < path.size()) {
    std::size_t end = k + 1;
    while (end < path.size() && path[end].red == path[k].red && path[end].green == path[k].green &&
           path[end].blue == path[k].blue && path[end].lap == path[k].lap)
      ++end;
    std::snprintf(line, sizeof line, "%.2f", lapOpacity(path[k].lap, lastLap));
    // A near-white stretch is drawn over a dark outline, or the floor would hide it.
    if (std::min({path[k].red, path[k].green, path[k].blue}) >= kLightLevel) {
      *out += "<polyline class=\"outline\" fill=\"none\" stroke-width=\"3.5\" stroke=\"#777777\" stroke-opacity=\"" +
              std::string(line) + "\" points=\"";
      appendPoints(out, robot, k, end);
      *out += "\"/>\n";
    }
    *out += "<polyline fill=\"none\" stroke-width=\"2\" stroke-opacity=\"" + std::string(line) + "\"";
    if (*robotDash(robot) != '\0') *out += " stroke-dasharray=\"" + std::string(robotDash(robot)) + "\"";
    *out += " stroke=\"" + strokeColour(path[k].red, path[k].green, path[k].blue) + "\" points=\"";
    appendPoints(out, robot, k, end);
    *out += "\"/>\n";
    k = end;
  }
}

// Arrowheads over one robot's lines, at every kArrowSpacingPx of path, each in the
// colour and opacity of the stretch it sits on.
void PathPicture::appendPathArrows(std::string* out, std::size_t robot) const {
  const std::vector<Point>& path = paths_[robot];
  const int lastLap = path.back().lap;
  double travelled = 0.0;
  double nextArrow = kArrowSpacingPx;
  for (std::size_t m = 1; m < path.size(); ++m) {
    const double dx = static_cast<double>(path[m].xPx - path[m - 1].xPx);
    const double dy = static_cast<double>(path[m].yPx - path[m - 1].yPx);
    travelled += std::sqrt(dx * dx + dy * dy);
    if (travelled < nextArrow) continue;
    nextArrow = travelled + kArrowSpacingPx;
    // The direction over at least kArrowBaselinePx of path.
    std::size_t from = m - 1;
    double bx = 0.0;
    double by = 0.0;
    double length = 0.0;
    for (;;) {
      bx = static_cast<double>(path[m].xPx - path[from].xPx);
      by = static_cast<double>(path[m].yPx - path[from].yPx);
      length = std::sqrt(bx * bx + by * by);
      if (length >= kArrowBaselinePx || from == 0) break;
      --from;
    }
    if (length <= 0.0) continue;
    appendArrow(out, static_cast<double>(path[m].xPx), static_cast<double>(path[m].yPx), bx / length, by / length,
                strokeColour(path[m].red, path[m].green, path[m].blue), lapOpacity(path[m].lap, lastLap));
  }
}

// Each robot's start marker; with several paths, labelled with whose it is.
void PathPicture::appendStarts(std::string* out, const ArenaModel& model) const {
  char line[256];
  const bool several = model.robots().size() > 1;
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    const Pose& start = starts_[i];
    appendStart(out, static_cast<double>(start.xPx), static_cast<double>(start.yPx),
                static_cast<double>(start.headingRad));
    if (several && i < model.robots().size()) {
      std::snprintf(line, sizeof line,
                    "<text class=\"start-label\" x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" "
                    "font-size=\"10\">%d</text>\n",
                    static_cast<double>(start.xPx) + 7.0, static_cast<double>(start.yPx) - 7.0,
                    model.robots()[i].address);
      *out += line;
    }
  }
}

// Layer by layer, bottom to top: the arena, the course, each robot's path and its
// arrows, the starts, the robots at the end, the caption, then the legends below.
std::string PathPicture::svg(const ArenaModel& model) const {
  const ArenaGeometry& g = model.geometry();
  const bool several = model.robots().size() > 1;
  std::string out;
  appendFrame(&out, g, g.heightPx + kLegendPx + (colourRows(g) - 1) * kLegendRowPx + (several ? kRobotLegendPx : 0));
  appendCourse(&out, g.course);
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (paths_[i].empty()) continue;
    appendPathLines(&out, i);
    appendPathArrows(&out, i);
  }
  appendStarts(&out, model);
  appendRobots(&out, model);
  appendCaption(&out, model);
  appendLegend(&out, g);
  if (several) appendRobotLegend(&out, model);
  out += "</svg>\n";
  return out;
}

bool PathPicture::write(const std::string& path, const ArenaModel& model, std::string* error) const {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    *error = "cannot write picture '" + path + "': " + std::strerror(errno);
    return false;
  }
  const std::string text = svg(model);
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    *error = "cannot write picture '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace sim
