#include "CrossingRule.h"

#include <cmath>

namespace {

struct Crossing {
  CrossingPoint at;
  int holder = -1;
};

std::vector<Crossing> crossings;
double zone = 0.0;

// A robot claims a crossing within this much beyond the zone [robot diameters].
const double kClaimDiameters = 1.0;

bool approaches(const SafetyRobot& r, const CrossingPoint& p) {
  if (r.left + r.right <= 0) return false;
  const double ux = std::cos(r.heading * 3.141592653589793 / 180.0);
  const double uy = -std::sin(r.heading * 3.141592653589793 / 180.0);
  return ux * (p.x - r.x) + uy * (p.y - r.y) > 0.0;
}

// Whether segments a-b and c-d cross at a point inside both; sets it.
bool segmentsCross(const Waypoint& a, const Waypoint& b, const Waypoint& c, const Waypoint& d, CrossingPoint* at) {
  const double rx = b.x - a.x, ry = b.y - a.y;
  const double sx = d.x - c.x, sy = d.y - c.y;
  const double denom = rx * sy - ry * sx;
  if (std::fabs(denom) < 1e-9) return false;  // parallel
  const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / denom;
  const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / denom;
  if (t <= 0.0 || t >= 1.0 || u <= 0.0 || u >= 1.0) return false;
  *at = CrossingPoint{a.x + t * rx, a.y + t * ry};
  return true;
}

}  // namespace

std::vector<CrossingPoint> legCrossings(const std::vector<Waypoint>& course) {
  std::vector<CrossingPoint> points;
  const std::size_t n = course.size();
  if (n < 4) return points;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the last leg ends where the first begins
      CrossingPoint at;
      if (segmentsCross(course[i], course[(i + 1) % n], course[j], course[(j + 1) % n], &at)) points.push_back(at);
    }
  }
  return points;
}

void setCrossings(const std::vector<CrossingPoint>& points, double zonePx) {
  crossings.clear();
  for (const CrossingPoint& p : points) crossings.push_back(Crossing{p, -1});
  zone = zonePx;
}

bool anyCrossing() { return !crossings.empty(); }

void resetCrossings() {
  crossings.clear();
  zone = 0.0;
}

void applyCrossingRule(SafetyRobot* robots, unsigned int count, const SafetyFrame& frame) {
  for (unsigned int i = 0; i < count; ++i) robots[i].keepOutPx = 0.0;
  const double claim = zone + kClaimDiameters * frame.robotDiameterPx;
  for (Crossing& c : crossings) {
    auto distance = [&](unsigned int i) { return std::hypot(robots[i].x - c.at.x, robots[i].y - c.at.y); };
    if (c.holder >= static_cast<int>(count) || (c.holder >= 0 && distance(static_cast<unsigned int>(c.holder)) >= claim)) {
      c.holder = -1;
    }
    if (c.holder < 0) {
      // The nearest robot heading in takes it, unless another is still inside.
      int nearest = -1;
      unsigned int inside = 0;
      for (unsigned int i = 0; i < count; ++i) {
        const double d = distance(i);
        if (d < zone) ++inside;
        if (d < claim && approaches(robots[i], c.at) && (nearest < 0 || d < distance(static_cast<unsigned int>(nearest)))) {
          nearest = static_cast<int>(i);
        }
      }
      const bool nearestInside = nearest >= 0 && distance(static_cast<unsigned int>(nearest)) < zone;
      if (nearest >= 0 && inside <= (nearestInside ? 1u : 0u)) c.holder = nearest;
    }
    for (unsigned int i = 0; i < count; ++i) {
      if (static_cast<int>(i) == c.holder || distance(i) >= claim + frame.robotDiameterPx) continue;
      robots[i].keepOutX = c.at.x;
      robots[i].keepOutY = c.at.y;
      robots[i].keepOutPx = zone;
    }
  }
}
