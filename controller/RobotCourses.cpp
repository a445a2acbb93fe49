#include "RobotCourses.h"

#include "PositionController.h"
#include "RobotRecord.h"

namespace robot_courses {
namespace {

OwnCourse* progressOf(unsigned int i) {
  OwnCourse& own = robotRecord(i).ownCourse;
  return own.given ? &own : nullptr;
}

void aim(unsigned int i, const OwnCourse& p) {
  const Waypoint& w = p.course.points[p.next];
  patternIndex[i] = static_cast<unsigned char>(p.next);
  targetX[i] = w.x;
  targetY[i] = w.y;
}

}  // namespace

void give(unsigned int i, const Course& course) {
  OwnCourse& p = robotRecord(i).ownCourse;
  p.given = true;
  p.course = course;
  p.next = 0;
  targetReached[i] = 0;
  targetNotReachedCount[i] = 0;
  aim(i, p);
}

bool hasOwn(unsigned int i) { return robotRecord(i).ownCourse.given; }

bool allOwn() {
  if (numRobotsToControl == 0) return false;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (!hasOwn(i)) return false;
  }
  return true;
}

bool ownColour(unsigned int i, LedColour* colour) {
  const OwnCourse* p = progressOf(i);
  if (p == nullptr) return false;
  *colour = p->course.points[p->next].colour;
  return true;
}

void applyOwnCourses() {
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    OwnCourse* p = progressOf(i);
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

}  // namespace robot_courses
