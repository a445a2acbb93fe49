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
  EXPECT_TRUE(slots[8].colour == R);
  EXPECT_TRUE(expandIntoSlots({}, 5).empty());
}

// Stepping by robot on slots: a robot goes on only when the slot ahead is free or
// its robot goes on too; a row that all arrived goes on together, even round the
// whole ring, and a robot behind one still on its way waits, as does the row behind it.
TEST(PatternSlots, ARobotGoesOnOnlyToASlotNoOtherHeadsFor) {
  struct Case {
    const char* name;
    std::vector<unsigned char> slotOf;
    std::vector<bool> due;
    std::vector<bool> goesOn;
  };
  const Case cases[] = {
      {"the slot ahead free", {0, 2}, {true, false}, {true, false}},
      {"the slot ahead taken", {0, 1}, {true, false}, {false, false}},
      {"the robot ahead goes on too", {0, 1}, {true, true}, {true, true}},
      {"a row behind one on its way", {0, 1, 2, 4}, {true, true, false, true}, {false, false, false, true}},
      {"every slot taken, all arrived", {0, 1, 2, 3, 4, 5}, {true, true, true, true, true, true},
       {true, true, true, true, true, true}},
      {"every slot taken, one on its way", {0, 1, 2, 3, 4, 5}, {true, true, true, false, true, true},
       {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned int robots = static_cast<unsigned int>(c.slotOf.size());
    bool goesOn[8];
    for (unsigned int i = 0; i < robots; ++i) goesOn[i] = c.due[i];
    holdBehindTakenSlots(c.slotOf.data(), robots, 6, goesOn);
    for (unsigned int i = 0; i < robots; ++i) EXPECT_EQ(goesOn[i], c.goesOn[i]) << "robot " << i;
  }
}

}  // namespace
