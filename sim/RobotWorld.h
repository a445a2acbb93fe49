// What the simulator's radio side needs of the arena model: commands in, sensor
// readings out, per radio address. The model implements it; the radio endpoint
// calls it from the simulator's single thread.
#pragma once

#include <cstdint>

namespace sim {

struct RobotCommands {
  int left = 0;    // wheel command, -100 .. 100
  int right = 0;
  int red = 0;     // LED channels, 0 .. 255 as sent (the program uses 0 .. 50)
  int green = 0;
  int blue = 0;
  bool backIR = false;
  bool obstacleAvoidance = false;
  // CLOCK_MONOTONIC time [ns] at which the controller last called a wheel setter for
  // this robot, as stamped by the radio library; 0 when unknown. Lets the simulator
  // split reaction latency into the controller's part and the radio period.
  std::int64_t wheelSetMonotonicNs = 0;
};

struct RobotSensors {
  unsigned int proximity[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // 0 .. 1023, above 799 = close
  int batteryPercent = 100;
  int odomThetaDeg = 0;  // whole degrees, same rotational sense as the camera heading
};

class RobotWorld {
 public:
  virtual ~RobotWorld() = default;
  virtual bool hasRobot(int address) const = 0;
  // Called for every command datagram that arrives for a configured robot.
  virtual void applyCommands(int address, const RobotCommands& commands) = 0;
  virtual RobotSensors readSensors(int address) const = 0;
};

}  // namespace sim
