// The end-of-run verdict, a dry run before real robots: which waypoints of the
// course (Course.h; the corners of the default rectangle) each robot reached and in
// what order, laps, contacts, time unseen. Waypoints are counted by their index in
// the course, so a point the course visits twice (a figure eight through its
// centre) is two waypoints.
//
// A waypoint counts as reached when the robot's centre comes within the course's
// reach of it (55 px, the controller's own arrival distance, unless --reach says
// otherwise). Where several indices are within reach, the one next in turn after
// the last reached wins; staying at or returning to the point reached last adds
// nothing otherwise. A lap is N reached waypoints in a row (N waypoints), each the
// next one of the cycle 0 -> 1 -> ... -> N-1 -> 0 after the one before, starting at
// any waypoint; a waypoint out of turn starts the count again from it (of the
// indices at its point, the first after the last reached).
//
// With several robots each has its own first waypoint: a controller files the robot
// it sees as particle i under robot index i and starts it toward waypoint i % N, so
// the verdict names each robot's particle id and how many waypoints it reached in
// turn from that waypoint.
#pragma once

#include <string>
#include <vector>

#include "ArenaModel.h"

namespace sim {

class WaypointTracker {
 public:
  // The default course without an argument.
  WaypointTracker() = default;
  explicit WaypointTracker(const Course& course) : course_(course) {}
  void observe(double xPx, double yPx);
  const std::vector<int>& visits() const { return visits_; }
  int laps() const { return laps_; }
  // Waypoints reached in the order start (0 .. N-1), start + 1, ... (mod N); waypoints
  // passed between two of them (on the way to the first, say) are skipped over.
  int waypointsInTurnFrom(int start) const;

 private:
  bool reaches(int k, double xPx, double yPx) const;

  Course course_;
  std::vector<int> visits_;
  int inTurn_ = 0;  // reached waypoints so far that each followed the one before in turn
  int laps_ = 0;
};

// Time a robot's centre spends more than a margin outside the box of the waypoints,
// counted from its first entry into the box (robots start outside it). The margin is
// 1.5 robot diameters, 30 px for the default 20 px robot, so that a larger robot's
// wider swing round a corner is judged as a small one's.
constexpr double kBoxMarginDiameters = 1.5;
class BoxTracker {
 public:
  // The default course and robot without an argument.
  BoxTracker() : BoxTracker(Course{}, kBoxMarginDiameters * 2.0 * ArenaGeometry{}.robotRadiusPx()) {}
  BoxTracker(const Course& course, double marginPx);
  void observe(double xPx, double yPx, double tS);
  double outsideS() const { return outsideS_; }
  double marginPx() const { return marginPx_; }

 private:
  double marginPx_ = 0.0;
  int minX_ = 0;
  int maxX_ = 0;
  int minY_ = 0;
  int maxY_ = 0;
  bool entered_ = false;
  bool outside_ = false;
  double lastS_ = 0.0;
  double outsideS_ = 0.0;
};

// Verdict text: a run-time line, per robot its waypoints, laps and contacts, its
// particle id with the waypoints in turn from its first waypoint, and its last
// commands; the expectation line when expectLaps >= 0. particleIds holds the
// tracker's id of each robot, -1 for one never seen.
std::string formatVerdict(const ArenaModel& model, const std::vector<WaypointTracker>& waypoints,
                          const std::vector<BoxTracker>& boxes, const std::vector<int>& particleIds,
                          int expectLaps);
// True when every robot completed at least expectLaps laps (always when expectLaps < 0).
bool lapsMet(const std::vector<WaypointTracker>& waypoints, int expectLaps);

}  // namespace sim
