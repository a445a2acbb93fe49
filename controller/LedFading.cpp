// LED colour fading: the RGB LED shows which point of the pattern the robot heads
// for, in that point's colour (the default corners: 0 red, 1 green, 2 blue, 3
// yellow), and moves one unit per cycle toward it.
#include "PositionController.h"
#include "RobotCourses.h"
#include "RobotRadio.h"

namespace {

enum class Goal { Unchanged, Rise, Fall };

struct ColourGoal {
  Goal red, green, blue;
};

ColourGoal goalOfColour(LedColour colour) {
  switch (colour) {
    case LedColour::Red: return {Goal::Rise, Goal::Fall, Goal::Fall};
    case LedColour::Green: return {Goal::Fall, Goal::Rise, Goal::Fall};
    case LedColour::Blue: return {Goal::Fall, Goal::Fall, Goal::Rise};
    case LedColour::Yellow: return {Goal::Rise, Goal::Rise, Goal::Fall};
    case LedColour::Cyan: return {Goal::Fall, Goal::Rise, Goal::Rise};
    case LedColour::Magenta: return {Goal::Rise, Goal::Fall, Goal::Rise};
    case LedColour::White: return {Goal::Rise, Goal::Rise, Goal::Rise};
  }
  return {Goal::Unchanged, Goal::Unchanged, Goal::Unchanged};
}

// A point outside the pattern leaves the LED as it is; a robot on a course of its
// own shows its own point's colour.
ColourGoal goalOfRobot(int id) {
  LedColour own = LedColour::Red;
  if (robot_courses::ownColour(static_cast<unsigned int>(id), &own)) return goalOfColour(own);
  const unsigned char point = patternIndex[id];
  if (point >= numTargetPoints) return {Goal::Unchanged, Goal::Unchanged, Goal::Unchanged};
  return goalOfColour(patternColour[point]);
}

void fade(int& level, Goal goal) {
  if (goal == Goal::Rise && level < static_cast<int>(maxLedPower)) ++level;
  if (goal == Goal::Fall && level > 0) --level;
}

}  // namespace

void fadeRGBLed(int id) {
  const ColourGoal goal = goalOfRobot(id);
  fade(redLed[id], goal.red);
  fade(greenLed[id], goal.green);
  fade(blueLed[id], goal.blue);
}

void handleRGBLed(int id) {
  fadeRGBLed(id);
  // Sent on every call, changed or not. The levels stay within 0 .. 50, so the low
  // 8 bits the library takes lose nothing.
  const int address = robotAddress[id];
  setRed(address, static_cast<unsigned char>(redLed[id]));
  setGreen(address, static_cast<unsigned char>(greenLed[id]));
  setBlue(address, static_cast<unsigned char>(blueLed[id]));
}
