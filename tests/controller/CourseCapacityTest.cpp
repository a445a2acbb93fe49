// How many robots a course holds at a spacing, and the one line at start that says
// when they do not fit.
#include <gtest/gtest.h>

#include <vector>

#include "CourseCapacity.h"

namespace {

TEST(CourseCapacity, RobotsThatFitTheClosedCourseAndTheLineWhenTheyDoNot) {
  const std::vector<Waypoint> rectangle = {{225, 175}, {425, 175}, {425, 325}, {225, 325}};  // 700 px
  const std::vector<Waypoint> there = {{100, 100}, {200, 100}};  // and back: 200 px
  struct Case {
    const std::vector<Waypoint>* course;
    double spacingPx;
    unsigned int robots;
    unsigned int fit;
  };
  const Case cases[] = {{&rectangle, 26.0, 20, 26}, {&rectangle, 26.0, 30, 26}, {&rectangle, 35.0, 20, 20},
                        {&rectangle, 36.0, 20, 19}, {&there, 26.0, 8, 7},       {&there, 0.0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacingPx);
    EXPECT_EQ(robotsThatFit(*c.course, c.spacingPx), c.fit);
    noteCourseCapacity(c.robots, *c.course, c.spacingPx);
    if (c.robots <= c.fit || c.robots == 1) {
      EXPECT_EQ(capacityLine(), "");
    } else {
      EXPECT_NE(capacityLine().find(std::to_string(c.robots) + " robots do not fit the course"), std::string::npos);
      EXPECT_NE(capacityLine().find(": " + std::to_string(c.fit) + " fit;"), std::string::npos) << capacityLine();
      EXPECT_EQ(capacityLine().find('\n'), std::string::npos);
    }
  }
  resetCourseCapacity();
  EXPECT_EQ(capacityLine(), "");
}

}  // namespace
