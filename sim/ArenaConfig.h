// Everything that shapes one simulated arena run. The defaults describe the arena
// the controller expects; the command line only overrides fields.
#pragma once

#include <cstdint>
#include <string>

#include "Course.h"

namespace sim {

// The arena and the robots' bodies and drives.
struct ArenaGeometry {
  int widthPx = 640;             // camera image width [px]; walls run along the image edges
  int heightPx = 480;            // camera image height [px]
  double cmPerPx = 0.225;        // image scale [cm/px]: a 4.5 cm robot is 20 px across
  double robotDiameterCm = 4.5;  // body diameter [cm]
  // Distance between the wheels' contact points [cm]. Identification watches a spin
  // at -20/+20 for 1.5 s and needs the light's x to sweep more than 15 px whatever
  // the heading it starts from; that takes more than 240 deg of turn, and a full
  // diameter of sweep takes a full turn. At 2.0 cm the spin turns at 5 rad/s: a full
  // turn in 1.26 s, inside the 1.5 s watch.
  double wheelBaseCm = 2.0;
  // Wheel surface speed per unit of wheel command [cm/s per unit]: command 100 gives
  // 25 cm/s, the program's cruise of about 50 gives 12.5 cm/s.
  double wheelCmPerSUnit = 0.25;
  // Gain of each wheel relative to the command (1.0 = exact); a mismatch makes a
  // robot commanded straight drift in a curve.
  double leftWheelGain = 1.0;
  double rightWheelGain = 1.0;
  double maxStepS = 1.0 / 120.0;  // largest integration step [s]
  double batteryDrainPercentPerS = 1.0 / 30.0;  // 100 % lasts 50 minutes
  // Proximity sensors read 1023 touching an obstacle and fall linearly to 0 at this
  // distance from the body's edge [cm], so "close" (above 799) is within 0.88 cm.
  double proximityRangeCm = 4.0;
  // The waypoints a controller is to drive and their reach, in image pixels.
  Course course;

  double robotRadiusPx() const { return robotDiameterCm / cmPerPx / 2.0; }
};

// What the camera and tracker add to the true poses.
struct TrackerOptions {
  double noiseSigmaPx = 0.0;      // standard deviation of each reported coordinate [px]
  int latencyFrames = 0;          // whole frames between capture and sending
  double dropProbability = 0.0;   // chance that a captured frame is never sent
  bool reflection = false;        // a spurious fixed particle once the robots were seen
  // A reflection of the first robot's back light that moves with it, mirrored in the
  // image's horizontal centre line (as in a window pane), under the id above every
  // other particle's.
  bool movingReflection = false;
  // Still particles that are no robot (lamps, markers), reported in every frame
  // from the first on, in a ring near the image edges, far from the robots' paths.
  // Their ids follow the robots' (robots + 0 .. robots + N - 1), so they never take
  // an id a robot needs; they load the stream as a busy arena does.
  int extraParticles = 0;
};

constexpr int kMaxExtraParticles = 1000;

struct StartPose {
  double xPx = 320.0;
  double yPx = 250.0;
  double headingDeg = 0.0;  // counter-clockwise on screen, 0 along +x
};

constexpr std::uint16_t kDefaultViewPort = 8080;

struct ArenaOptions {
  ArenaGeometry geometry;
  TrackerOptions tracker;
  int robots = 1;                 // 1 .. 100
  int firstAddress = 3456;        // radio address of robot 1; the others follow by one
  StartPose start;                // robot 1; the others are placed on a grid
  std::uint32_t seed = 1;
  int fps = 30;                   // camera frames per second, 1 .. kMaxFps
  double radioLossProbability = 0.0;
  std::uint16_t trackingPort = 3000;
  std::string bindAddress = "127.0.0.1";  // IPv4 address the tracking server listens on
  std::uint16_t radioPort = 3001;
  // The live view's HTTP port on 127.0.0.1 (0 picks a free one). A taken default
  // port only costs the view; a port the command line asked for is an error.
  bool liveView = true;
  std::uint16_t viewPort = kDefaultViewPort;
  bool viewPortGiven = false;
  double durationS = 0.0;         // 0: run until a signal
  int expectLaps = -1;            // -1: no expectation
  std::string tracePath = "arena-trace.csv";
  std::string svgPath = "arena-trace.svg";
  std::string latencyCsvPath;     // empty: no latency log
};

constexpr int kMaxRobots = 100;
constexpr int kMaxFps = 500;

// Values the --realistic profile switches on together.
constexpr double kRealisticNoisePx = 0.5;
constexpr int kRealisticLatencyFrames = 1;
constexpr double kRealisticDropProbability = 0.03;
constexpr double kRealisticWheelMismatch = 0.04;  // left +2 %, right -2 %
constexpr double kRealisticRadioLoss = 0.02;

}  // namespace sim
