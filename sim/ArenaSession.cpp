#include "ArenaSession.h"

#include "FrameLines.h"

namespace sim {

ArenaSession::ArenaSession(const ArenaOptions& options)
    : model_(options), camera_(options.tracker, options.geometry, options.seed),
      corners_(model_.robots().size()) {}

void ArenaSession::advanceTo(double tS) {
  const double dt = tS - model_.timeS();
  if (dt > 0.0) model_.advance(dt);
}

bool ArenaSession::frame(std::string* lines, std::uint32_t* sentNumber) {
  ++captured_;
  trace_.writeFrame(captured_, model_);
  picture_.observe(model_);
  for (std::size_t i = 0; i < corners_.size(); ++i) {
    corners_[i].observe(model_.robots()[i].xPx, model_.robots()[i].yPx);
  }
  TrackingFrame due;
  if (!camera_.capture(model_, &due)) return false;
  appendFrameLines(due, lines);
  if (sentNumber) *sentNumber = due.number;
  return true;
}

}  // namespace sim
