#include "Verdict.h"

#include <cstdio>

namespace sim {

namespace {

// Longer visit lists are shown by their tail; the count says how many there were.
constexpr std::size_t kVisitsShown = 40;

}  // namespace

bool WaypointTracker::reaches(int k, double xPx, double yPx) const {
  const Waypoint& w = course_.waypoints[static_cast<std::size_t>(k)];
  const double dx = xPx - w.xPx;
  const double dy = yPx - w.yPx;
  return dx * dx + dy * dy <= course_.reachPx * course_.reachPx;
}

void WaypointTracker::observe(double xPx, double yPx) {
  const int count = course_.count();
  if (count == 0) return;
  const int last = visits_.empty() ? -1 : visits_.back();
  // Searched from the one next in turn: the first index within reach is the one that
  // follows the last reached soonest.
  const int first = last < 0 ? 0 : (last + 1) % count;
  int reached = -1;
  for (int n = 0; n < count; ++n) {
    const int k = (first + n) % count;
    if (k == last) continue;
    if (reaches(k, xPx, yPx)) {
      reached = k;
      break;
    }
  }
  if (reached < 0) return;
  // Still at (or back at) the point reached last, which another index may share: only
  // the index next in turn counts there.
  if (last >= 0 && reached != first && reaches(last, xPx, yPx)) return;
  inTurn_ = reached == first && last >= 0 ? inTurn_ + 1 : 1;
  visits_.push_back(reached);
  if (inTurn_ == count) {
    ++laps_;
    // The lap's last waypoint is not the first of the next lap: that one is next in turn.
    inTurn_ = 0;
  }
}

BoxTracker::BoxTracker(const Course& course, double marginPx) : marginPx_(marginPx) {
  for (std::size_t k = 0; k < course.waypoints.size(); ++k) {
    const Waypoint& w = course.waypoints[k];
    minX_ = k == 0 || w.xPx < minX_ ? w.xPx : minX_;
    maxX_ = k == 0 || w.xPx > maxX_ ? w.xPx : maxX_;
    minY_ = k == 0 || w.yPx < minY_ ? w.yPx : minY_;
    maxY_ = k == 0 || w.yPx > maxY_ ? w.yPx : maxY_;
  }
}

void BoxTracker::observe(double xPx, double yPx, double tS) {
  if (outside_) outsideS_ += tS - lastS_;
  lastS_ = tS;
  if (xPx >= minX_ && xPx <= maxX_ && yPx >= minY_ && yPx <= maxY_) entered_ = true;
  outside_ = entered_ && (xPx < minX_ - marginPx_ || xPx > maxX_ + marginPx_ ||
                          yPx < minY_ - marginPx_ || yPx > maxY_ + marginPx_);
}

int WaypointTracker::waypointsInTurnFrom(int start) const {
  int reached = 0;
  for (int k : visits_) {
    if (k == (start + reached) % course_.count()) ++reached;
  }
  return reached;
}

bool lapsMet(const std::vector<WaypointTracker>& waypoints, int expectLaps) {
  if (expectLaps < 0) return true;
  for (const WaypointTracker& c : waypoints) {
    if (c.laps() < expectLaps) return false;
  }
  return true;
}

std::string formatVerdict(const ArenaModel& model, const std::vector<WaypointTracker>& waypoints,
                          const std::vector<BoxTracker>& boxes, const std::vector<int>& particleIds,
                          int expectLaps) {
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "verdict: run time %.1f s, %zu robot(s)\n", model.timeS(),
                model.robots().size());
  out += line;
  for (std::size_t i = 0; i < model.robots().size(); ++i) {
    const SimRobot& robot = model.robots()[i];
    const WaypointTracker& c = waypoints[i];
    std::string visits;
    const std::vector<int>& v = c.visits();
    const std::size_t first = v.size() > kVisitsShown ? v.size() - kVisitsShown : 0;
    if (first > 0) visits += "... ";
    for (std::size_t k = first; k < v.size(); ++k) {
      visits += std::to_string(v[k]);
      if (k + 1 < v.size()) visits += ' ';
    }
    if (v.empty()) visits = "none";
    std::snprintf(line, sizeof line,
                  "robot %d: waypoints reached (%zu): %s\n"
                  "robot %d: laps %d, wall contacts %d, robot contacts %d, back light off %.1f s\n",
                  robot.address, v.size(), visits.c_str(), robot.address, c.laps(),
                  robot.wallContacts, robot.robotContacts, robot.lightOffS);
    out += line;
    std::snprintf(line, sizeof line,
                  "robot %d: robot contacts after the first 10 s of driving %d, outside the waypoints' box "
                  "+ %.0f px %.1f s\n",
                  robot.address, robot.robotContactsDriving, i < boxes.size() ? boxes[i].marginPx() : 0.0,
                  i < boxes.size() ? boxes[i].outsideS() : 0.0);
    out += line;
    const int particle = i < particleIds.size() ? particleIds[i] : -1;
    if (particle >= 0) {
      const int firstWaypoint = particle % model.geometry().course.count();
      std::snprintf(line, sizeof line, "robot %d: tracked as particle %d, waypoints in turn from waypoint %d: %d\n",
                    robot.address, particle, firstWaypoint, c.waypointsInTurnFrom(firstWaypoint));
    } else {
      std::snprintf(line, sizeof line, "robot %d: never tracked (back light never on)\n", robot.address);
    }
    out += line;
    std::snprintf(line, sizeof line, "robot %d last commands: wheels %d %d, led %d %d %d\n",
                  robot.address, robot.commands.left, robot.commands.right, robot.commands.red,
                  robot.commands.green, robot.commands.blue);
    out += line;
  }
  if (expectLaps >= 0) {
    std::snprintf(line, sizeof line, "verdict: expected %d lap(s) per robot: %s\n", expectLaps,
                  lapsMet(waypoints, expectLaps) ? "met" : "NOT met");
    out += line;
  }
  return out;
}

}  // namespace sim
