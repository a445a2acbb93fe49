#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "PatternSlots.h"

namespace {

const LedColour R = LedColour::Red, G = LedColour::Green, B = LedColour::Blue, Y = LedColour::Yellow;

Waypoint W(int x, int y, LedColour colour) {
  Waypoint w;
  w.x = x;
  w.y = y;
  w.colour = colour;
  return w;
}

const std::vector<Waypoint> kCorners = {W(225, 175, R), W(425, 175, G), W(425, 325, B), W(225, 325, Y)};

// Each side is cut into robots / corners parts, rounded up: 5 robots on 4 corners give 2 parts and
// 8 slots. Positions round to the nearest pixel, 225 + 200/3 = 291.67 becoming 292, and a slot
// between corners has the colour of the corner ahead.
TEST(PatternSlots, OneSlotPerRobotOnEverySide) {
  const struct {
    unsigned int robots;
    std::vector<Waypoint> slots;
  } cases[] = {
      {1, kCorners},
      {4, kCorners},
      {5,
       {W(225, 175, R), W(325, 175, G), W(425, 175, G), W(425, 250, B),
        W(425, 325, B), W(325, 325, Y), W(225, 325, Y), W(225, 250, R)}},
      {10,
       {W(225, 175, R), W(292, 175, G), W(358, 175, G), W(425, 175, G), W(425, 225, B), W(425, 275, B),
        W(425, 325, B), W(358, 325, Y), W(292, 325, Y), W(225, 325, Y), W(225, 275, R), W(225, 225, R)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.robots);
    const std::vector<Waypoint> slots = expandIntoSlots(kCorners, c.robots);
    ASSERT_EQ(slots.size(), c.slots.size());
    for (std::size_t k = 0; k < slots.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(slots[k].x, c.slots[k].x);
      EXPECT_EQ(slots[k].y, c.slots[k].y);
      EXPECT_TRUE(slots[k].colour == c.slots[k].colour);
    }
    // Every robot starts toward a slot of its own.
    std::set<unsigned int> starts;
    for (unsigned int i = 0; i < c.robots; ++i) starts.insert(startSlotOf(i, c.robots, static_cast<unsigned int>(slots.size())));
    EXPECT_EQ(starts.size(), c.robots);
  }
}

// Any waypoint list, not only the rectangle: a triangle with seven robots has three
// slots a side.
TEST(PatternSlots, AnyWaypointListIsSplitBySegments) {
  const std::vector<Waypoint> triangle = {W(0, 0, R), W(300, 0, G), W(0, 300, B)};
  const std::vector<Waypoint> slots = expandIntoSlots(triangle, 7);
  ASSERT_EQ(slots.size(), 9u);
  EXPECT_EQ(slots[1].x, 100);
  EXPECT_EQ(slots[4].x, 200);
  EXPECT_EQ(slots[4].y, 100);
  EXPECT_EQ(slots[8].y, 100);
  // Slot 8 lies on the closing side from (0, 300) back to (0, 0), so it takes the first corner's
  // red.
  EXPECT_TRUE(slots[8].colour == R);
  EXPECT_TRUE(expandIntoSlots({}, 5).empty());
}

// Stepping by robot on slots: a robot heads for the first slot more than one and a
// half arrival distances (30 px) ahead of it along the course and as far from it;
// off the course (inside a corner, in a start row) it heads back onto the course
// ahead of its nearest point, round the end to the first slots.
TEST(PatternSlots, ARobotHeadsForTheSlotJustAheadOfItAlongTheCourse) {
  const std::vector<Waypoint> slots = expandIntoSlots(kCorners, 20);  // 40 px apart on top, 30 on the sides
  const struct {
    const char* name;
    double x, y;
    unsigned int slot;
  } cases[] = {
      {"on the top leg", 299, 175, 3},
      {"just short of a slot's lead", 300, 175, 4},
      {"inside the top right corner", 405, 195, 8},
      {"on the last leg, round the end", 225, 190, 2},
      {"in a start row above the course", 20, 30, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slotAheadOf(slots, c.x, c.y, 30.0), c.slot);
  }
}

}  // namespace
