#include "TrackingCamera.h"

#include <algorithm>

namespace sim {

TrackingCamera::TrackingCamera(const TrackerOptions& options, const ArenaGeometry& geometry,
                               std::uint32_t seed)
    : options_(options), geometry_(geometry), rng_(seed ^ 0x9E3779B9u) {
  // The reflection sits at a seeded spot clear of the target rectangle
  // (225..425 by 175..325) by 60 px, so it never passes for a robot on its way.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    reflectionXPx_ = 30.0 + rng_.uniform() * (geometry_.widthPx - 60.0);
    reflectionYPx_ = 30.0 + rng_.uniform() * (geometry_.heightPx - 60.0);
    const bool nearRectangle = reflectionXPx_ > 165.0 && reflectionXPx_ < 485.0 &&
                               reflectionYPx_ > 115.0 && reflectionYPx_ < 385.0;
    if (!nearRectangle) break;
  }
}

int TrackingCamera::particleIdOf(std::size_t index) const {
  return index < idOfRobot_.size() ? idOfRobot_[index] : -1;
}

bool TrackingCamera::capture(const ArenaModel& model, TrackingFrame* due) {
  const std::vector<SimRobot>& robots = model.robots();
  if (idOfRobot_.size() != robots.size()) idOfRobot_.resize(robots.size(), -1);

  Captured captured;
  captured.frame.number = ++frameCount_;
  bool allSeen = !robots.empty();
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const SimRobot& robot = robots[i];
    if (!robot.commands.backIR) {
      if (idOfRobot_[i] < 0) allSeen = false;
      continue;
    }
    if (idOfRobot_[i] < 0) idOfRobot_[i] = nextId_++;
    Particle p;
    p.id = idOfRobot_[i];
    model.backLightPx(robot, &p.xPx, &p.yPx);
    captured.frame.particles.push_back(p);
  }
  if (options_.reflection && reflectionId_ < 0 && allSeen) reflectionId_ = nextId_++;
  if (reflectionId_ >= 0) captured.frame.particles.push_back({reflectionId_, reflectionXPx_, reflectionYPx_});

  std::sort(captured.frame.particles.begin(), captured.frame.particles.end(),
            [](const Particle& a, const Particle& b) { return a.id < b.id; });
  if (options_.noiseSigmaPx > 0.0) {
    for (Particle& p : captured.frame.particles) {
      p.xPx += options_.noiseSigmaPx * rng_.normal();
      p.yPx += options_.noiseSigmaPx * rng_.normal();
      // The tracker reports positions inside the image only.
      p.xPx = std::max(0.0, std::min(geometry_.widthPx - 1.0, p.xPx));
      p.yPx = std::max(0.0, std::min(geometry_.heightPx - 1.0, p.yPx));
    }
  }
  captured.dropped = rng_.chance(options_.dropProbability);
  queue_.push_back(std::move(captured));

  if (static_cast<int>(queue_.size()) <= std::max(0, options_.latencyFrames)) return false;
  Captured front = std::move(queue_.front());
  queue_.pop_front();
  if (front.dropped) {
    ++dropped_;
    return false;
  }
  *due = std::move(front.frame);
  return true;
}

}  // namespace sim
