// Shared set-up for the start-up tests: the three seams replaced (fake clock, fake
// tracking transport, recording radio), the controller's globals back at their
// start values, and a scripted arena that emits, per 33 ms frame, one PARTICLE line
// per particle seen (a FRAMENUMBER line when none is), moving a particle only while its robot spins (the wheel speeds of
// SpinSweep.h).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ControllerTestState.h"
#include "FakeClock.h"
#include "FakeRadio.h"
#include "FakeTransport.h"
#include "PositionController.h"
#include "Shutdown.h"
#include "SpinSweep.h"
#include "StdinPipe.h"
#include "Terminal.h"
#include "TrackingWait.h"

struct Point {
  double x, y;
};

// One tracked light. While its robot spins it steps through spinPath one point per
// frame; otherwise through restPath. It is seen only while its robot's back light
// is on (address 0: always seen, like a reflection).
struct ScriptedParticle {
  int id = 0;
  int address = 0;
  std::vector<Point> spinPath;
  std::vector<Point> restPath;
};

// A back light circling at radius r [px] around (cx, cy), 12 points per turn: the
// x extent is exactly 2r (cos 0 and cos 180 are among the points).
inline std::vector<Point> circlePath(double cx, double cy, double r) {
  std::vector<Point> path;
  const double pi = 3.141592653589793;
  for (int k = 0; k < 12; ++k) {
    const double a = k * pi / 6.0;
    path.push_back({cx + r * std::cos(a), cy - r * std::sin(a)});
  }
  return path;
}

// The same circle's mirror image in a horizontal line through its centre: the same
// extents, run clockwise on screen, as a reflection of the light turns.
inline std::vector<Point> mirroredCirclePath(double cx, double cy, double r) {
  std::vector<Point> path = circlePath(cx, cy, r);
  for (Point& p : path) p.y = 2.0 * cy - p.y;
  return path;
}

class ScriptedArena {
 public:
  static const std::int64_t kFrameMs = 33;

  std::vector<ScriptedParticle> particles;
  // Fake-time window [from, until) in which no frame is sent, relative to the start
  // of the test [ms].
  std::int64_t silentFromMs = -1;
  std::int64_t silentUntilMs = -1;
  // Until then [ms, from the start of the test] a spinning robot does not turn (it is
  // stuck): its light keeps to its rest path.
  std::int64_t stuckUntilMs = -1;

  void attach(FakeTransport& transport, FakeClock& clock) {
    startMs_ = clock.nowMs();
    nextFrameMs_ = startMs_;
    transport.setProducer([this, &clock](FakeTransport& t) {
      const std::int64_t now = clock.nowMs();
      if (now < nextFrameMs_) return;
      nextFrameMs_ = now + kFrameMs;
      const std::int64_t sinceStart = now - startMs_;
      if (sinceStart >= silentFromMs && sinceStart < silentUntilMs) return;
      bool anySeen = false;
      for (auto& p : particles) {
        const fake_radio::Commands c = fake_radio::commandsOf(p.address);
        if (p.address != 0 && !c.backIR) continue;
        const bool spinning = p.address != 0 && c.left == kSpinLeftSpeed && c.right == kSpinRightSpeed &&
                              sinceStart >= stuckUntilMs;
        const std::vector<Point>& path = spinning ? p.spinPath : p.restPath;
        if (path.empty()) continue;
        const Point at = path[static_cast<size_t>(frame_) % path.size()];
        t.queueParticle(p.id, at.x, at.y);
        anySeen = true;
      }
      // A frame in which no light is seen still comes, as its number.
      if (!anySeen) t.queue("$FRAMENUMBER," + std::to_string(frame_ + 1) + "\r\n");
      ++frame_;
    });
  }

 private:
  std::int64_t startMs_ = 0;
  std::int64_t nextFrameMs_ = 0;
  long frame_ = 0;
};

class StartupTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeTransport transport{clock};
  ScriptedArena arena;

  void SetUp() override { resetControllerState(); }
  void TearDown() override {
    shutdown_request::clearForTest();
    fake_radio::reset();
  }

  // Robots as identification sees them after start: typed order in both tables.
  static void useRobots(const std::vector<int>& addresses) {
    numRobotsToControl = static_cast<unsigned int>(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
      initAddress[i] = addresses[i];
      robotAddress[i] = addresses[i];
    }
  }

  // The one robot of the program, at address 3456, tracked as particle 0: its back
  // light circles (310, 250) at 10 px, so its x runs 300 .. 320 while it spins.
  void oneSpinningRobot() {
    useRobots({3456});
    arena.particles.push_back({0, 3456, circlePath(310, 250, 10), {{300, 250}}});
    arena.attach(transport, clock);
  }

  template <typename F>
  static std::string captureStdout(F&& body) {
    ::testing::internal::CaptureStdout();
    std::forward<F>(body)();
    return ::testing::internal::GetCapturedStdout();
  }
};
