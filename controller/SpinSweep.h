// The on-the-spot spin of start-up and what it is judged by. Identification spins
// one robot at a time to see which particle moves; calibration spins every robot to
// measure how far its back light travels. Both watch, per particle slot, how far the
// reported coordinate ranges during the spin.
#pragma once

// Wheel speeds of the spin. Opposite and equal, so the robot turns about its centre
// and its back light circles with the robot's radius; slow enough for the tracker to
// follow the light from frame to frame.
const signed char kSpinLeftSpeed = -20;
const signed char kSpinRightSpeed = 20;

// The range one particle slot covers along one axis during a spin [px].
class SpinExtent {
 public:
  // The minimum reported before any coordinate was recorded.
  static constexpr double kNoMin = 2000.0;

  // Forgets every recorded coordinate, ready for the next spin.
  void reset();
  // Takes in one reported coordinate. 0 is a slot the tracking server never
  // reported; it must not lower the minimum, or a never-seen slot would look like a
  // huge sweep. Any coordinate above 0 does, also one beyond kNoMin: an image may be
  // wider than 2000 px.
  void record(double coordinate);
  // Largest minus smallest recorded coordinate: -2000 until a coordinate above 0
  // was recorded, so a slot never seen passes no sweep test.
  double sweep() const;
  // The sweep test of both phases: only a sweep strictly beyond the threshold counts.
  bool sweptMoreThan(double thresholdPx) const;
  double min() const { return min_; }
  double max() const { return max_; }

 private:
  double min_ = kNoMin;
  double max_ = 0.0;
  bool seen_ = false;
};

// Which way round one particle slot moved during a spin: twice the signed area its
// path sweeps about its first position, counted the way headings turn (positive
// counter-clockwise on screen, as the image's y points down). The commanded spin
// turns the robot's light one way round; a mirror image of that light turns the
// other way, and a still particle with jitter sweeps next to nothing.
class SpinTurn {
 public:
  void reset();
  // Takes in one reported position; a slot never reported (x of 0) is skipped.
  void record(double xPx, double yPx);
  // > 0 counter-clockwise on screen, < 0 clockwise [px^2].
  double area() const { return area_; }

 private:
  bool started_ = false;
  double x0_ = 0.0, y0_ = 0.0;      // first position
  double dx_ = 0.0, dy_ = 0.0;      // last position, from the first
  double area_ = 0.0;
};

// The way round the commanded spin turns a robot seen from above: +1 counter-
// clockwise (the right wheel forward), -1 clockwise.
int spinTurnSense();
