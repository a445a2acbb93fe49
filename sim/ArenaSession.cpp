#include "ArenaSession.h"

#include <cmath>

#include "FrameLines.h"

namespace sim {

ArenaSession::ArenaSession(const ArenaOptions& options)
    : model_(options), camera_(options.tracker, options.geometry, options.seed),
      corners_(model_.robots().size(), WaypointTracker(options.geometry.course)),
      boxes_(model_.robots().size(),
             BoxTracker(options.geometry.course, kBoxMarginDiameters * 2.0 * options.geometry.robotRadiusPx())) {}

void ArenaSession::advanceTo(double tS) {
  // Whole steps only: the radio may deliver thousands of datagrams a second, each
  // asking to catch up, and a step costs the same however short it is. What is
  // left over waits for the next call, so commands act from the step boundary.
  const double h = model_.geometry().maxStepS;
  const double steps = std::floor((tS - model_.timeS()) / h + 1e-6);
  if (steps >= 1.0) model_.advance(steps * h);
}

bool ArenaSession::frame(std::string* lines, std::uint32_t* sentNumber) {
  TrackingFrame due;
  const bool sending = camera_.capture(model_, &due);
  // The trace's frame is the capture's number, the one the tracking stream sends
  // for it (later, with latency), so the two join on it.
  trace_.writeFrame(camera_.framesCaptured(), model_);
  picture_.observe(model_);
  for (std::size_t i = 0; i < corners_.size(); ++i) {
    corners_[i].observe(model_.robots()[i].xPx, model_.robots()[i].yPx);
    boxes_[i].observe(model_.robots()[i].xPx, model_.robots()[i].yPx, model_.timeS());
  }
  if (!sending) return false;
  appendFrameLines(due, lines);
  if (sentNumber) *sentNumber = due.number;
  return true;
}

std::string ArenaSession::verdict(int expectLaps) const {
  std::vector<int> particleIds;
  for (std::size_t i = 0; i < model_.robots().size(); ++i) particleIds.push_back(camera_.particleIdOf(i));
  return formatVerdict(model_, corners_, boxes_, particleIds, expectLaps);
}

}  // namespace sim
