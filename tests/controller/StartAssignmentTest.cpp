// The start slots by position: the least total distance, so no two start paths cross.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StartAssignment.h"

namespace {

// Segments p1-p2 and q1-q2 cross (properly, not at an end).
bool cross(PointPx p1, PointPx p2, PointPx q1, PointPx q2) {
  auto side = [](PointPx a, PointPx b, PointPx c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  const double d1 = side(q1, q2, p1), d2 = side(q1, q2, p2), d3 = side(p1, p2, q1), d4 = side(p1, p2, q2);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// The ten-robot start of the simulator (one robot mid-arena, nine in a row along the
// top wall) onto the rectangle's twelve slots, every slot but 5 and 11 used.
TEST(StartAssignment, TheStartRowDrivesToItsSlotsWithoutCrossing) {
  const std::vector<PointPx> robots = {{320, 250}, {20, 30},  {60, 30},  {100, 30}, {140, 30},
                                       {180, 30},  {220, 30}, {260, 30}, {300, 30}, {340, 30}};
  const std::vector<PointPx> points = {{225, 175}, {292, 175}, {358, 175}, {425, 175}, {425, 225}, {425, 275},
                                       {425, 325}, {358, 325}, {292, 325}, {225, 325}, {225, 275}, {225, 225}};
  const std::vector<unsigned int> spread = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
  const std::vector<unsigned int> slotOf = nearestStartSlots(robots, spread, points);
  ASSERT_EQ(slotOf.size(), robots.size());
  std::vector<unsigned int> used = slotOf;
  std::sort(used.begin(), used.end());
  EXPECT_EQ(used, spread);
  for (std::size_t i = 0; i < robots.size(); ++i) {
    for (std::size_t j = i + 1; j < robots.size(); ++j) {
      EXPECT_FALSE(cross(robots[i], points[slotOf[i]], robots[j], points[slotOf[j]])) << i << " and " << j;
    }
  }
  // By index, as before, robots 8 and 9 crossed.
  EXPECT_TRUE(cross(robots[8], points[9], robots[9], points[10]));
}

TEST(StartAssignment, NothingToAssignGivesNothing) {
  EXPECT_TRUE(nearestStartSlots({}, {}, {}).empty());
  EXPECT_TRUE(nearestStartSlots({{0, 0}}, {0, 1}, {{0, 0}, {1, 1}}).empty());
  const std::vector<unsigned int> one = nearestStartSlots({{5, 5}}, {1}, {{0, 0}, {1, 1}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], 1u);
}

}  // namespace
