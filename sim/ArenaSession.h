// One arena run in simulated time: the model, the camera, the verdict's corner
// bookkeeping, the path picture and the trace, advanced together. The real-time
// program and the tests drive it the same way: advanceTo() a time, applyCommands()
// as datagrams arrive, frame() at each camera instant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArenaConfig.h"
#include "ArenaModel.h"
#include "PathPicture.h"
#include "TraceCsv.h"
#include "TrackingCamera.h"
#include "Verdict.h"

namespace sim {

class ArenaSession {
 public:
  explicit ArenaSession(const ArenaOptions& options);

  ArenaModel& model() { return model_; }
  const ArenaModel& model() const { return model_; }
  const TrackingCamera& camera() const { return camera_; }

  // Runs the model forward in whole steps of geometry.maxStepS up to simulated time
  // tS [s]; earlier times do nothing.
  void advanceTo(double tS);
  // Captures a camera frame now: traces it, records it for the verdict and the
  // picture, and appends the lines of the frame due for sending to *lines. Returns
  // false when no frame is due (latency queue filling, dropped frame).
  bool frame(std::string* lines, std::uint32_t* sentNumber);

  // Frames captured so far: the trace's and the tracking stream's frame number of
  // the latest one.
  std::uint32_t framesCaptured() const { return camera_.framesCaptured(); }
  TraceCsv& trace() { return trace_; }
  const PathPicture& picture() const { return picture_; }
  const std::vector<WaypointTracker>& corners() const { return corners_; }
  std::string verdict(int expectLaps) const;

 private:
  ArenaModel model_;
  TrackingCamera camera_;
  TraceCsv trace_;
  PathPicture picture_;
  std::vector<WaypointTracker> corners_;
  std::vector<BoxTracker> boxes_;
};

}  // namespace sim
