#include "CourseLine.h"

#include <cmath>

#include "CourseCapacity.h"

CoursePosition positionOnCourse(const std::vector<Waypoint>& course, double x, double y) {
  CoursePosition best;
  const std::size_t n = course.size();
  if (n == 0) return best;
  best.offPx = std::hypot(x - course[0].x, y - course[0].y);
  double along = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const Waypoint& a = course[k];
    const Waypoint& b = course[(k + 1) % n];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length <= 0.0) continue;
    double f = ((x - a.x) * dx + (y - a.y) * dy) / (length * length);
    f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
    const double off = std::hypot(x - (a.x + f * dx), y - (a.y + f * dy));
    if (off < best.offPx) {
      best.offPx = off;
      best.alongPx = along + f * length;
    }
    along += length;
  }
  return best;
}

unsigned int pointAhead(const std::vector<Waypoint>& course, double alongPx, double aheadPx) {
  const std::size_t n = course.size();
  const double total = courseLengthPx(course);
  if (n == 0 || total <= 0.0) return 0;
  double along = 0.0;
  unsigned int best = 0;
  double bestAhead = -1.0;
  for (std::size_t k = 0; k < n; ++k) {
    // The nearest point ahead of the mark, with the mark itself aheadPx on.
    const double ahead = distanceAhead(alongPx + aheadPx, along, total);
    if (bestAhead < 0.0 || ahead < bestAhead) {
      bestAhead = ahead;
      best = static_cast<unsigned int>(k);
    }
    along += std::hypot(course[(k + 1) % n].x - course[k].x, course[(k + 1) % n].y - course[k].y);
  }
  return best;
}

double distanceAhead(double aAlongPx, double bAlongPx, double lengthPx) {
  if (!(lengthPx > 0.0)) return 0.0;
  const double d = std::fmod(bAlongPx - aAlongPx, lengthPx);
  return d < 0.0 ? d + lengthPx : d;
}
