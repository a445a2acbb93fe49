#include "RobotCourses.h"

#include <unordered_map>

#include "PositionController.h"

namespace robot_courses {
namespace {

struct Progress {
  Course course;
  unsigned int next = 0;  // index of the point it heads for
};

std::unordered_map<int, Progress> byAddress;

Progress* progressOf(unsigned int i) {
  if (byAddress.empty()) return nullptr;
  const auto found = byAddress.find(robotAddress[i]);
  return found == byAddress.end() ? nullptr : &found->second;
}

void aim(unsigned int i, const Progress& p) {
  const Waypoint& w = p.course.points[p.next];
  patternIndex[i] = static_cast<unsigned char>(p.next);
  targetX[i] = w.x;
  targetY[i] = w.y;
}

}  // namespace

void give(unsigned int i, const Course& course) {
  Progress& p = byAddress[robotAddress[i]];
  p.course = course;
  p.next = 0;
  targetReached[i] = 0;
  targetNotReachedCount[i] = 0;
  aim(i, p);
}

bool hasOwn(unsigned int i) { return progressOf(i) != nullptr; }

bool allOwn() {
  if (byAddress.empty() || numRobotsToControl == 0) return false;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (!hasOwn(i)) return false;
  }
  return true;
}

bool ownColour(unsigned int i, LedColour* colour) {
  const Progress* p = progressOf(i);
  if (p == nullptr) return false;
  *colour = p->course.points[p->next].colour;
  return true;
}

void applyOwnCourses() {
  if (byAddress.empty()) return;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    Progress* p = progressOf(i);
    if (p == nullptr) continue;
    if (targetReached[i] == 1) {
      const bool last = p->next + 1 >= p->course.points.size();
      // At the last point without a loop the robot stays arrived: it holds there.
      if (!last || p->course.loop) {
        p->next = last ? 0 : p->next + 1;
        targetReached[i] = 0;
        ++waypointsReached[i];
      }
    }
    aim(i, *p);
  }
}

void reset() { byAddress.clear(); }

}  // namespace robot_courses
