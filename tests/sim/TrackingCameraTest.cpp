// What the tracker reports: visibility gated by the back light, the light half a
// diameter behind the centre, ids in order of first sight, the reflection, latency
// and dropped frames.
#include <gtest/gtest.h>

#include <cmath>

#include "ArenaModel.h"
#include "TrackingCamera.h"

namespace sim {
namespace {

RobotCommands light(bool on) {
  RobotCommands c;
  c.backIR = on;
  return c;
}

TEST(TrackingCamera, BackLightGatesVisibilityAndSitsBehindTheCentre) {
  ArenaOptions o;
  o.start = StartPose{320, 250, 90.0};  // facing up the image
  ArenaModel model(o);
  TrackingCamera camera(TrackerOptions{}, model.geometry(), 1);
  TrackingFrame frame;
  ASSERT_TRUE(camera.capture(model, &frame));
  EXPECT_TRUE(frame.particles.empty());
  EXPECT_EQ(frame.number, 1u);

  model.applyCommands(3456, light(true));
  ASSERT_TRUE(camera.capture(model, &frame));
  ASSERT_EQ(frame.particles.size(), 1u);
  EXPECT_EQ(frame.number, 2u);
  EXPECT_EQ(frame.particles[0].id, 0);
  EXPECT_NEAR(frame.particles[0].xPx, 320.0, 1e-9);
  EXPECT_NEAR(frame.particles[0].yPx, 260.0, 1e-9);  // 10 px behind = below

  model.applyCommands(3456, light(false));
  ASSERT_TRUE(camera.capture(model, &frame));
  EXPECT_TRUE(frame.particles.empty());
}

// The moving reflection mirrors the first robot's light in the image's horizontal
// centre line while that light is on, under the id above the robots' and the fixed
// reflection's, so it turns the other way round when the robot spins.
TEST(TrackingCamera, TheMovingReflectionMirrorsTheFirstRobotsLight) {
  ArenaOptions o;
  o.robots = 2;
  o.start = StartPose{320, 250, 90.0};
  TrackerOptions t;
  t.reflection = true;
  t.movingReflection = true;
  ArenaModel model(o);
  TrackingCamera camera(t, model.geometry(), 5);
  TrackingFrame frame;
  model.applyCommands(3457, light(true));
  ASSERT_TRUE(camera.capture(model, &frame));
  ASSERT_EQ(frame.particles.size(), 1u) << "no reflection of a light that is off";
  model.applyCommands(3456, light(true));
  ASSERT_TRUE(camera.capture(model, &frame));
  ASSERT_EQ(frame.particles.size(), 4u);
  const Particle& robot = frame.particles[static_cast<std::size_t>(camera.particleIdOf(0))];
  const Particle& mirror = frame.particles[3];
  EXPECT_EQ(mirror.id, 2 + 0 + 1);
  EXPECT_EQ(camera.reflectionId(), 2);
  EXPECT_NEAR(mirror.xPx, robot.xPx, 1e-9);
  EXPECT_NEAR(mirror.yPx, model.geometry().heightPx - robot.yPx, 1e-9);
}

TEST(TrackingCamera, IdsFollowFirstSightAndTheReflectionComesLast) {
  ArenaOptions o;
  o.robots = 3;
  TrackerOptions t;
  t.reflection = true;
  ArenaModel model(o);
  TrackingCamera camera(t, model.geometry(), 5);
  TrackingFrame frame;
  model.applyCommands(3458, light(true));  // the third robot lights up first
  ASSERT_TRUE(camera.capture(model, &frame));
  ASSERT_EQ(frame.particles.size(), 1u);  // no reflection before every robot was seen
  model.applyCommands(3456, light(true));
  model.applyCommands(3457, light(true));
  ASSERT_TRUE(camera.capture(model, &frame));
  EXPECT_EQ(camera.particleIdOf(2), 0);
  EXPECT_EQ(camera.particleIdOf(0), 1);
  EXPECT_EQ(camera.particleIdOf(1), 2);
  ASSERT_EQ(frame.particles.size(), 4u);
  EXPECT_EQ(frame.particles[3].id, 3);
  EXPECT_EQ(camera.reflectionId(), 3);
  // Ids stay with their robots when a light goes out and on again.
  model.applyCommands(3456, light(false));
  camera.capture(model, &frame);
  model.applyCommands(3456, light(true));
  camera.capture(model, &frame);
  EXPECT_EQ(camera.particleIdOf(0), 1);
  EXPECT_EQ(frame.particles.size(), 4u);
}

TEST(TrackingCamera, LatencyDelaysWholeFramesAndDropsLeaveGaps) {
  ArenaModel model{ArenaOptions{}};
  TrackerOptions t;
  t.latencyFrames = 2;
  TrackingCamera delayed(t, model.geometry(), 1);
  TrackingFrame frame;
  EXPECT_FALSE(delayed.capture(model, &frame));
  EXPECT_FALSE(delayed.capture(model, &frame));
  ASSERT_TRUE(delayed.capture(model, &frame));
  EXPECT_EQ(frame.number, 1u);
  ASSERT_TRUE(delayed.capture(model, &frame));
  EXPECT_EQ(frame.number, 2u);

  TrackerOptions d;
  d.dropProbability = 0.3;
  TrackingCamera dropping(d, model.geometry(), 9);
  int sent = 0;
  std::uint32_t last = 0;
  bool gap = false;
  for (int i = 0; i < 1000; ++i) {
    if (!dropping.capture(model, &frame)) continue;
    ++sent;
    gap = gap || frame.number != last + 1;
    last = frame.number;
  }
  EXPECT_TRUE(gap);
  EXPECT_EQ(static_cast<std::uint64_t>(1000 - sent), dropping.framesDropped());
  EXPECT_NEAR(sent, 700, 60);
}

TEST(TrackingCamera, NoiseScattersAroundTheTruePosition) {
  ArenaModel model{ArenaOptions{}};
  model.applyCommands(3456, light(true));
  TrackerOptions t;
  t.noiseSigmaPx = 0.5;
  TrackingCamera camera(t, model.geometry(), 3);
  double sum = 0.0;
  double sumSq = 0.0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    TrackingFrame frame;
    ASSERT_TRUE(camera.capture(model, &frame));
    const double e = frame.particles[0].xPx - 310.0;
    sum += e;
    sumSq += e * e;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.05);
  EXPECT_NEAR(std::sqrt(sumSq / n), 0.5, 0.05);
}

// Extra particles are there from the first frame, still, with the ids after the
// robots', so the robots (lit later) still get 0 .. robots - 1 and the reflection
// comes after them all. They sit near the edges, clear of the target rectangle.
TEST(TrackingCamera, ExtraParticlesAreStillAndTakeTheIdsAfterTheRobots) {
  ArenaOptions o;
  o.robots = 2;
  TrackerOptions t;
  t.extraParticles = 40;
  t.reflection = true;
  ArenaModel model(o);
  TrackingCamera camera(t, model.geometry(), 5);
  TrackingFrame first;
  ASSERT_TRUE(camera.capture(model, &first));
  ASSERT_EQ(first.particles.size(), 40u);
  for (std::size_t k = 0; k < first.particles.size(); ++k) {
    const Particle& p = first.particles[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(p.id, 2 + static_cast<int>(k));
    EXPECT_TRUE(p.xPx >= 0.0 && p.xPx < 640.0 && p.yPx >= 0.0 && p.yPx < 480.0);
    const bool nearRectangle = p.xPx > 165.0 && p.xPx < 485.0 && p.yPx > 115.0 && p.yPx < 385.0;
    EXPECT_FALSE(nearRectangle);
    if (k > 0) {
      const Particle& before = first.particles[k - 1];
      EXPECT_GT(std::hypot(p.xPx - before.xPx, p.yPx - before.yPx), 20.0);
    }
  }

  model.applyCommands(3457, light(true));
  model.applyCommands(3456, light(true));
  TrackingFrame later;
  ASSERT_TRUE(camera.capture(model, &later));
  EXPECT_EQ(camera.particleIdOf(0), 0);
  EXPECT_EQ(camera.particleIdOf(1), 1);
  EXPECT_EQ(camera.reflectionId(), 42);
  ASSERT_EQ(later.particles.size(), 43u);
  for (std::size_t k = 0; k < first.particles.size(); ++k) {
    EXPECT_EQ(later.particles[k + 2].xPx, first.particles[k].xPx);
    EXPECT_EQ(later.particles[k + 2].yPx, first.particles[k].yPx);
  }
}

}  // namespace
}  // namespace sim
