// The end-of-run verdict, a dry run before real robots: which waypoints of the
// course (Course.h; the corners of the default rectangle) each robot reached and in
// what order, laps, contacts, time unseen. The waypoints are called corners here.
//
// A corner counts as reached when the robot's centre comes within the course's
// reach of it (55 px, the controller's own arrival distance, unless --reach says
// otherwise). Staying at or returning to the corner reached last adds nothing. A lap
// is N reached corners in a row (N waypoints), each the next one of the cycle
// 0 -> 1 -> ... -> N-1 -> 0 after the one before, starting at any corner; a corner
// out of turn starts the count again from that corner.
//
// With several robots each has its own first corner: a controller files the robot
// it sees as particle i under robot index i and starts it toward corner i % N, so
// the verdict names each robot's particle id and how many corners it reached in
// turn from that corner.
#pragma once

#include <string>
#include <vector>

#include "ArenaModel.h"

namespace sim {

class CornerTracker {
 public:
  // The default course without an argument.
  CornerTracker() = default;
  explicit CornerTracker(const Course& course) : course_(course) {}
  void observe(double xPx, double yPx);
  const std::vector<int>& visits() const { return visits_; }
  int laps() const { return laps_; }
  // Corners reached in the order start (0 .. N-1), start + 1, ... (mod N); corners passed
  // between two of them (on the way to the first, say) are skipped over.
  int cornersInTurnFrom(int start) const;

 private:
  Course course_;
  std::vector<int> visits_;
  int inTurn_ = 0;  // reached corners so far that each followed the one before in turn
  int laps_ = 0;
};

// Time a robot's centre spends more than kBoxMarginPx outside the box of the
// corners, counted from its first entry into the box (robots start outside it).
constexpr double kBoxMarginPx = 30.0;
class BoxTracker {
 public:
  // The default course without an argument.
  BoxTracker() : BoxTracker(Course{}) {}
  explicit BoxTracker(const Course& course);
  void observe(double xPx, double yPx, double tS);
  double outsideS() const { return outsideS_; }

 private:
  int minX_ = 0;
  int maxX_ = 0;
  int minY_ = 0;
  int maxY_ = 0;
  bool entered_ = false;
  bool outside_ = false;
  double lastS_ = 0.0;
  double outsideS_ = 0.0;
};

// Verdict text: a run-time line, per robot its corners, laps and contacts, its
// particle id with the corners in turn from its first corner, and its last
// commands; the expectation line when expectLaps >= 0. particleIds holds the
// tracker's id of each robot, -1 for one never seen.
std::string formatVerdict(const ArenaModel& model, const std::vector<CornerTracker>& corners,
                          const std::vector<BoxTracker>& boxes, const std::vector<int>& particleIds,
                          int expectLaps);
// True when every robot completed at least expectLaps laps (always when expectLaps < 0).
bool lapsMet(const std::vector<CornerTracker>& corners, int expectLaps);

}  // namespace sim
