#include "CourseCapacity.h"

#include <cmath>
#include <cstdio>

namespace {

std::string line;

}  // namespace

double courseLengthPx(const std::vector<Waypoint>& course) {
  double length = 0.0;
  for (std::size_t k = 0; k < course.size(); ++k) {
    const Waypoint& a = course[k];
    const Waypoint& b = course[(k + 1) % course.size()];
    length += std::hypot(b.x - a.x, b.y - a.y);
  }
  return length;
}

unsigned int robotsThatFit(const std::vector<Waypoint>& course, double spacingPx) {
  if (!(spacingPx > 0.0)) return 0;
  return static_cast<unsigned int>(std::floor(courseLengthPx(course) / spacingPx));
}

void noteCourseCapacity(unsigned int robots, const std::vector<Waypoint>& course, double spacingPx) {
  line.clear();
  const unsigned int fit = robotsThatFit(course, spacingPx);
  if (robots <= 1 || robots <= fit) return;
  char text[200];
  std::snprintf(text, sizeof text,
                "Capacity: %u robots do not fit the course at the safety spacing (%.0f px of course, "
                "%.0f px each): %u fit; they drive at that spacing, never closer",
                robots, courseLengthPx(course), spacingPx, fit);
  line = text;
}

const std::string& capacityLine() { return line; }
void resetCourseCapacity() { line.clear(); }
