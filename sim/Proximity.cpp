// The eight infrared proximity sensors. Each looks outward along one ray from the
// body's edge; the reading falls linearly from 1023 at contact to 0 at the range.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Angles.h"
#include "ArenaModel.h"

namespace sim {

namespace {

// Sensor directions relative to the heading [deg], counter-clockwise positive:
// 0 and 7 look ahead, 1 and 6 ahead to the sides, 2 and 5 sideways, 3 and 4 back.
// Bodies of 2 r that do not overlap fit no more than this many around one within
// 2 r + range of its centre.
constexpr std::size_t kMaxNeighbours = 32;
constexpr double kSensorAngleDeg[8] = {-17.0, -49.0, -90.0, -150.0, 150.0, 90.0, 49.0, 17.0};

}  // namespace

void ArenaModel::proximity(std::size_t index, unsigned int out[8]) const {
  const SimRobot& self = robots_[index];
  const double rangePx = geometry_.proximityRangeCm / geometry_.cmPerPx;
  const double width = geometry_.widthPx;
  const double height = geometry_.heightPx;
  // Only bodies whose edge can come within range of this one's edge can be seen;
  // finding them once keeps the eight rays from each scanning every robot.
  const double reach = 2.0 * radiusPx_ + rangePx;
  std::size_t near[kMaxNeighbours];
  std::size_t nearCount = 0;
  for (std::size_t j = 0; j < robots_.size() && nearCount < kMaxNeighbours; ++j) {
    if (j == index) continue;
    const double dx = robots_[j].xPx - self.xPx;
    const double dy = robots_[j].yPx - self.yPx;
    if (std::fabs(dx) <= reach && std::fabs(dy) <= reach && dx * dx + dy * dy <= reach * reach)
      near[nearCount++] = j;
  }
  for (int s = 0; s < 8; ++s) {
    const double a = self.headingRad + radiansFromDegrees(kSensorAngleDeg[s]);
    const double ux = std::cos(a);
    const double uy = -std::sin(a);  // image y points down
    const double ox = self.xPx + radiusPx_ * ux;
    const double oy = self.yPx + radiusPx_ * uy;
    double dist = std::numeric_limits<double>::infinity();
    if (ux < 0.0) dist = std::min(dist, -ox / ux);
    if (ux > 0.0) dist = std::min(dist, (width - ox) / ux);
    if (uy < 0.0) dist = std::min(dist, -oy / uy);
    if (uy > 0.0) dist = std::min(dist, (height - oy) / uy);
    for (std::size_t n = 0; n < nearCount; ++n) {
      const double cx = robots_[near[n]].xPx - ox;
      const double cy = robots_[near[n]].yPx - oy;
      const double b = cx * ux + cy * uy;
      const double c = cx * cx + cy * cy - radiusPx_ * radiusPx_;
      if (c <= 0.0) {  // sensor already inside the other body: touching
        dist = 0.0;
        continue;
      }
      const double disc = b * b - c;
      if (b <= 0.0 || disc < 0.0) continue;
      dist = std::min(dist, b - std::sqrt(disc));
    }
    dist = std::max(0.0, dist);
    out[s] = dist >= rangePx ? 0u : static_cast<unsigned int>(1023.0 * (1.0 - dist / rangePx));
  }
}

}  // namespace sim
