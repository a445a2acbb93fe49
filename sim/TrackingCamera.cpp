#include "TrackingCamera.h"

#include <algorithm>

namespace sim {

namespace {

// Extra particles sit this far inside the image edges [px]: far from the target
// rectangle (225..425 by 175..325) and from the walls' robots alike.
constexpr double kExtraParticleInsetPx = 20.0;

// Particle k of n, spread evenly along the ring kExtraParticleInsetPx inside the
// image edges, clockwise from the top left.
void extraParticlePosition(int k, int n, const ArenaGeometry& geometry, double* x, double* y) {
  const double w = geometry.widthPx - 2.0 * kExtraParticleInsetPx;
  const double h = geometry.heightPx - 2.0 * kExtraParticleInsetPx;
  double s = 2.0 * (w + h) * k / n;
  double px = 0.0;
  double py = 0.0;
  if (s < w) {
    px = s;
  } else if ((s -= w) < h) {
    px = w;
    py = s;
  } else if ((s -= h) < w) {
    px = w - s;
    py = h;
  } else {
    py = h - (s - w);
  }
  *x = kExtraParticleInsetPx + px;
  *y = kExtraParticleInsetPx + py;
}

}  // namespace

TrackingCamera::TrackingCamera(const TrackerOptions& options, const ArenaGeometry& geometry,
                               std::uint32_t seed)
    : options_(options), geometry_(geometry), rng_(seed ^ 0x9E3779B9u) {
  // The reflection sits at a seeded spot clear of the course's bounding box (the
  // default rectangle: 225..425 by 175..325) by 60 px, so it never passes for a
  // robot on its way.
  double left = geometry_.widthPx, right = 0.0, top = geometry_.heightPx, bottom = 0.0;
  for (const Waypoint& w : geometry_.course.waypoints) {
    left = std::min(left, static_cast<double>(w.xPx));
    right = std::max(right, static_cast<double>(w.xPx));
    top = std::min(top, static_cast<double>(w.yPx));
    bottom = std::max(bottom, static_cast<double>(w.yPx));
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    reflectionXPx_ = 30.0 + rng_.uniform() * (geometry_.widthPx - 60.0);
    reflectionYPx_ = 30.0 + rng_.uniform() * (geometry_.heightPx - 60.0);
    const bool nearCourse = reflectionXPx_ > left - 60.0 && reflectionXPx_ < right + 60.0 &&
                            reflectionYPx_ > top - 60.0 && reflectionYPx_ < bottom + 60.0;
    if (!nearCourse) break;
  }
}

int TrackingCamera::movingReflectionId(int robotCount) const {
  return robotCount + std::max(0, options_.extraParticles) + 1;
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
  const int robotCount = static_cast<int>(robots.size());
  for (int k = 0; k < options_.extraParticles; ++k) {
    Particle p;
    p.id = robotCount + k;
    extraParticlePosition(k, options_.extraParticles, geometry_, &p.xPx, &p.yPx);
    captured.frame.particles.push_back(p);
  }
  // Robots take the ids below robotCount, the extra particles the next ones.
  if (options_.reflection && reflectionId_ < 0 && allSeen) {
    reflectionId_ = robotCount + std::max(0, options_.extraParticles);
  }
  if (reflectionId_ >= 0) captured.frame.particles.push_back({reflectionId_, reflectionXPx_, reflectionYPx_});
  if (options_.movingReflection && !robots.empty() && robots[0].commands.backIR) {
    Particle p;
    p.id = movingReflectionId(robotCount);
    model.backLightPx(robots[0], &p.xPx, &p.yPx);
    p.yPx = geometry_.heightPx - p.yPx;
    captured.frame.particles.push_back(p);
  }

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
