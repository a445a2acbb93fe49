// The arena in simulated time: differential-drive robots on a flat floor inside
// four walls, stepped with an explicit time step. Positions are camera pixels (x to
// the right, y down); headings are radians, counter-clockwise on screen, 0 along +x.
// The model is the robots' side of the radio link (RobotWorld): commands in, sensor
// readings out, per radio address.
#pragma once

#include <cstdint>
#include <vector>

#include "ArenaConfig.h"
#include "RobotWorld.h"

namespace sim {

struct SimRobot {
  int address = 0;
  double xPx = 0.0;          // centre [px]
  double yPx = 0.0;
  double headingRad = 0.0;   // true heading, counter-clockwise on screen
  double odomHeadingRad = 0.0;  // what the robot's own odometry believes; 0 at power-on
  double batteryPercent = 100.0;
  RobotCommands commands;
  // Contact bookkeeping: a contact is counted when it begins.
  bool touchingWall = false;
  int wallContacts = 0;
  int robotContacts = 0;
  int robotContactsDriving = 0;  // begun 10 s or more after driving started
  double lightOffS = 0.0;    // time with the back infrared light off [s]
};

class ArenaModel : public RobotWorld {
 public:
  explicit ArenaModel(const ArenaOptions& options);

  // Advances by dtS seconds in steps of at most geometry.maxStepS.
  void advance(double dtS);
  double timeS() const { return timeS_; }
  // When the first robot got a wheel command that is neither a stop nor a spin on the
  // spot (identification, calibration) [s]; negative until then.
  double drivingStartS() const { return drivingStartS_; }

  const std::vector<SimRobot>& robots() const { return robots_; }
  const ArenaGeometry& geometry() const { return geometry_; }
  double robotRadiusPx() const { return radiusPx_; }
  // Index of the robot with this radio address, -1 when there is none.
  int indexOf(int address) const;
  // Where the robot's back light shows in the image: half a diameter behind the centre.
  void backLightPx(const SimRobot& robot, double* xPx, double* yPx) const;
  // Proximity readings of robot `index`, 0 .. 1023 per sensor.
  void proximity(std::size_t index, unsigned int out[8]) const;

  // RobotWorld
  bool hasRobot(int address) const override;
  void applyCommands(int address, const RobotCommands& commands) override;
  RobotSensors readSensors(int address) const override;

  // For tests: place a robot directly.
  void placeRobot(std::size_t index, double xPx, double yPx, double headingRad);

 private:
  void step(double dtS);
  void wheelSpeeds(std::size_t index, double* leftCmS, double* rightCmS) const;
  void separateRobots();
  void holdInsideWalls(SimRobot& robot) const;
  void updateContacts();

  ArenaGeometry geometry_;
  double radiusPx_;
  double timeS_ = 0.0;
  double drivingStartS_ = -1.0;
  std::vector<SimRobot> robots_;
  std::vector<unsigned char> pairTouching_;  // robots_.size()^2, upper triangle used
};

// Start positions: robot 0 at the configured pose, the others on a 40 px grid that
// keeps clear of it.
std::vector<StartPose> startPoses(const ArenaOptions& options);

}  // namespace sim
