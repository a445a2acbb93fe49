// The overhead camera and the tracking server's particle finder: turns the true
// scene into the frames the tracking server reports. A robot shows only while its
// back infrared light is on, at the light's position; particle ids are the
// tracker's own, handed out in order of first sight and kept for good. Extra still
// particles (TrackerOptions::extraParticles) take the ids after the robots'.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "ArenaConfig.h"
#include "ArenaModel.h"
#include "Rng.h"

namespace sim {

struct Particle {
  int id = 0;
  double xPx = 0.0;
  double yPx = 0.0;
};

struct TrackingFrame {
  std::uint32_t number = 0;  // counts every captured frame from 1, sent or not
  std::vector<Particle> particles;  // in id order
};

class TrackingCamera {
 public:
  TrackingCamera(const TrackerOptions& options, const ArenaGeometry& geometry, std::uint32_t seed);

  // Captures the scene as it is now. Returns true with the frame that is due to be
  // sent now, which is an older capture when latency is on; false when nothing is
  // due (start of a latency queue, or the due frame was dropped).
  bool capture(const ArenaModel& model, TrackingFrame* due);

  // The particle id the tracker gave robot `index`, -1 while it was never seen.
  int particleIdOf(std::size_t index) const;
  int reflectionId() const { return reflectionId_; }
  // The moving reflection's id: above the robots', the extra particles' and the
  // fixed reflection's.
  int movingReflectionId(int robotCount) const;
  // Frames captured so far: the number of the latest capture, which its
  // FRAMENUMBER line carries when it is sent and its trace rows carry at once.
  std::uint32_t framesCaptured() const { return frameCount_; }
  std::uint64_t framesDropped() const { return dropped_; }

 private:
  struct Captured {
    TrackingFrame frame;
    bool dropped = false;
  };

  TrackerOptions options_;
  ArenaGeometry geometry_;
  Rng rng_;
  std::vector<int> idOfRobot_;
  int nextId_ = 0;
  int reflectionId_ = -1;
  double reflectionXPx_ = 0.0;
  double reflectionYPx_ = 0.0;
  std::uint32_t frameCount_ = 0;
  std::uint64_t dropped_ = 0;
  std::deque<Captured> queue_;
};

}  // namespace sim
