// A robot's own course, given while the run drives (over MQTT): it replaces the
// run's shared waypoints for that robot alone. The robot moves to its next point
// when it reaches the current one, not at the fleet's timed step; without "loop" it
// holds at the last point until it is given another course. A course is kept in its
// robot's record (RobotRecord.h), so it moves with the robot when identification
// files the robots anew.
#pragma once

#include <vector>

#include "TargetPoints.h"

namespace robot_courses {

struct Course {
  std::vector<Waypoint> points;  // 1 .. kMaxCoursePoints
  bool loop = false;
};

const unsigned int kMaxCoursePoints = 32;

// A robot's course as its record keeps it.
struct OwnCourse {
  bool given = false;
  Course course;
  unsigned int next = 0;  // index of the point it heads for
};

// Robot index i (robotAddress[i]) drives this course from its first point on.
void give(unsigned int i, const Course& course);
// Whether robot index i drives a course of its own.
bool hasOwn(unsigned int i);
// True when every controlled robot drives its own: the fleet then takes no steps.
bool allOwn();
// The colour of robot index i's current point; false when it has no course of its own.
bool ownColour(unsigned int i, LedColour* colour);
// From the control cycle, before the arrivals are counted: each robot with its own
// course that reached its point heads for the next one, and every such robot's
// target is its course's.
void applyOwnCourses();

}  // namespace robot_courses
