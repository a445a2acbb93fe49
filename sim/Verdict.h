// The end-of-run verdict, a dry run before real robots: which corners of the target
// rectangle each robot reached and in what order, laps, contacts, time unseen.
//
// A corner counts as reached when the robot's centre comes within 55 px of it (the
// controller's own arrival distance). Staying at or returning to the corner reached
// last adds nothing. A lap is four reached corners in a row, each the next one of
// the cycle 0 -> 1 -> 2 -> 3 -> 0 after the one before, starting at any corner; a
// corner out of turn starts the count again from that corner.
#pragma once

#include <string>
#include <vector>

#include "ArenaModel.h"

namespace sim {

constexpr int kCornerCount = 4;
constexpr int kCornerXPx[kCornerCount] = {225, 425, 425, 225};
constexpr int kCornerYPx[kCornerCount] = {175, 175, 325, 325};
constexpr double kCornerReachPx = 55.0;

class CornerTracker {
 public:
  void observe(double xPx, double yPx);
  const std::vector<int>& visits() const { return visits_; }
  int laps() const { return laps_; }

 private:
  std::vector<int> visits_;
  int inTurn_ = 0;  // reached corners so far that each followed the one before in turn
  int laps_ = 0;
};

// Verdict text: a run-time line, one line per robot, its last commands, and the
// expectation line when expectLaps >= 0.
std::string formatVerdict(const ArenaModel& model, const std::vector<CornerTracker>& corners,
                          int expectLaps);
// True when every robot completed at least expectLaps laps (always when expectLaps < 0).
bool lapsMet(const std::vector<CornerTracker>& corners, int expectLaps);

}  // namespace sim
