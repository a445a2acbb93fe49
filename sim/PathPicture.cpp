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

std::uint8_t channel(int value) { return static_cast<std::uint8_t>(std::max(0, std::min(255, value))); }

}  // namespace

std::string strokeColour(int red, int green, int blue) {
  if (red <= 0 && green <= 0 && blue <= 0) return "#999999";
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", std::min(255, std::max(0, red) * 5),
                std::min(255, std::max(0, green) * 5), std::min(255, std::max(0, blue) * 5));
  return text;
}

void PathPicture::observe(const ArenaModel& model) {
  const std::vector<SimRobot>& robots = model.robots();
  if (paths_.size() != robots.size()) paths_.resize(robots.size());
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const SimRobot& r = robots[i];
    Point p{static_cast<float>(r.xPx), static_cast<float>(r.yPx), channel(r.commands.red),
            channel(r.commands.green), channel(r.commands.blue)};
    std::vector<Point>& path = paths_[i];
    if (!path.empty()) {
      const Point& last = path.back();
      const bool sameColour = last.red == p.red && last.green == p.green && last.blue == p.blue;
      if (sameColour && std::fabs(last.xPx - p.xPx) < kMinStepPx &&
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

std::string PathPicture::svg(const ArenaModel& model) const {
  const ArenaGeometry& g = model.geometry();
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\">\n"
                "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#fbfbf7\" "
                "stroke=\"#333333\" stroke-width=\"4\"/>\n",
                g.widthPx, g.heightPx, g.widthPx, g.heightPx, g.widthPx, g.heightPx);
  out += line;
  out += "<polygon points=\"";
  for (int k = 0; k < kCornerCount; ++k) {
    std::snprintf(line, sizeof line, "%d,%d ", kCornerXPx[k], kCornerYPx[k]);
    out += line;
  }
  out += "\" fill=\"none\" stroke=\"#bbbbbb\" stroke-width=\"1\" stroke-dasharray=\"6,4\"/>\n";
  for (int k = 0; k < kCornerCount; ++k) {
    std::snprintf(line, sizeof line,
                  "<circle cx=\"%d\" cy=\"%d\" r=\"%.0f\" fill=\"none\" stroke=\"#dddddd\"/>\n"
                  "<circle cx=\"%d\" cy=\"%d\" r=\"3\" fill=\"#555555\"/>\n"
                  "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                  "fill=\"#555555\">%d</text>\n",
                  kCornerXPx[k], kCornerYPx[k], kCornerReachPx, kCornerXPx[k], kCornerYPx[k],
                  kCornerXPx[k] + 5, kCornerYPx[k] - 5, k);
    out += line;
  }
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    const std::vector<Point>& path = paths_[i];
    std::size_t k = 0;
    while (k < path.size()) {
      // One polyline per stretch of one colour; it ends at the first point of the
      // next stretch so the path has no gaps.
      std::size_t end = k + 1;
      while (end < path.size() && path[end].red == path[k].red && path[end].green == path[k].green &&
             path[end].blue == path[k].blue)
        ++end;
      out += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" +
             strokeColour(path[k].red, path[k].green, path[k].blue) + "\" points=\"";
      for (std::size_t m = k; m <= end && m < path.size(); ++m) {
        std::snprintf(line, sizeof line, "%.1f,%.1f ", static_cast<double>(path[m].xPx),
                      static_cast<double>(path[m].yPx));
        out += line;
      }
      out += "\"/>\n";
      k = end;
    }
  }
  const double r = model.robotRadiusPx();
  for (const SimRobot& robot : model.robots()) {
    std::snprintf(line, sizeof line,
                  "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"none\" stroke=\"#000000\"/>\n"
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\"/>\n"
                  "<text x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"10\">%d</text>\n",
                  robot.xPx, robot.yPx, r, robot.xPx, robot.yPx,
                  robot.xPx + r * std::cos(robot.headingRad), robot.yPx - r * std::sin(robot.headingRad),
                  robot.xPx + r + 2.0, robot.yPx + 4.0, robot.address);
    out += line;
  }
  std::snprintf(line, sizeof line,
                "<text x=\"8\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" "
                "fill=\"#333333\">arena-sim: %zu robot(s), %.1f s</text>\n</svg>\n",
                g.heightPx - 10, model.robots().size(), model.timeS());
  out += line;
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
