// One robot's pose filter: an extended Kalman filter of the centre, the heading, the
// robot's speed per wheel unit and the odometry's turn error per wheel unit (unequal
// wheels turn a robot the odometry believes straight), from the back light's position in each frame,
// the wheel commands and the odometry, with the camera's delay. The filter's state
// stands at the newest frame's capture time; the pose it gives is predicted from
// there to the pass time by the commands and the odometry since, which is when the
// command about to be sent acts.
//
// Times are seconds on one clock (the pass times); positions image pixels (x right,
// y down); headings degrees in the image convention (counter-clockwise, 0 along +x).
#pragma once

#include "PoseEstimate.h"

struct PoseFilterSettings {
  double lightOffsetPx = 10.0;     // the back light's distance behind the centre
  double delayS = 0.08;            // from a frame's capture to its pass
  double turnDegPerSPerUnit = 7.0; // turn rate per unit of (right - left), until odometry shows it
  double speedPxPerSPerUnit = 1.0; // forward speed per unit of the mean command, the start value
  bool odometryUsable = true;      // the odometry turns with the camera
};

class PoseFilter {
 public:
  static const int kHistory = 64;  // passes of commands and odometry kept

  void configure(const PoseFilterSettings& settings) { settings_ = settings; }
  const PoseFilterSettings& settings() const { return settings_; }
  // Back to no estimate; the settings stay.
  void clear();
  bool started() const { return started_; }

  // The wheel commands sent at time t (they act from then on) and the odometry
  // reading taken then [whole deg, as the robot reports it].
  void noteCommands(double t, int left, int right, int odometryDeg);
  // The back light seen at (xPx, yPx) in a frame that arrived at pass time t. The
  // first frame starts the filter from the heading given last (restartHeading), or
  // from fallbackHeadingDeg with a wide uncertainty.
  void observeLight(double t, double xPx, double yPx, double fallbackHeadingDeg);
  // Starts the filter at pass time t from a centre known within centreSdPx (standard
  // deviation) and a heading [deg] known within headingSdDeg.
  void startAtCentre(double t, double xPx, double yPx, double centreSdPx, double headingDeg, double headingSdDeg);
  // A heading from elsewhere [deg] with its standard deviation: before the first
  // frame it is the start heading, afterwards it is weighed against the filter's own.
  void restartHeading(double headingDeg, double sdDeg);

  // The pose predicted to time t.
  PoseEstimate predictTo(double t) const;
  // The light's position noise the filter assumes now [px, standard deviation].
  double lightNoisePx() const { return noisePx_; }

 private:
  struct State {
    // x, y [px], heading [rad], speed per unit [px/s], odometry's turn error per
    // unit of the mean command [rad/s]
    double s[5] = {0.0, 0.0, 0.0, 1.0, 0.0};
    double P[5][5] = {};
  };
  struct Pass {
    double t = 0.0;
    int left = 0;
    int right = 0;
    double odometryDeg = 0.0;  // unwrapped
  };

  // Moves st from time a to time b by the commands and odometry in the history.
  void propagate(State* st, double a, double b) const;
  void step(State* st, double meanUnits, double turnRad, double dt, bool byOdometry) const;
  // The odometry's heading at time t [deg, unwrapped]; false beyond the readings.
  bool odometryAt(double t, double* deg) const;
  const Pass* passAt(double t) const;  // the newest pass at or before t
  void startFrom(double t, double xPx, double yPx, double headingDeg, double headingSdDeg);
  void learnTurnRate();

  PoseFilterSettings settings_;
  bool started_ = false;
  State state_;
  double stateTime_ = 0.0;  // capture time the state stands at [s]
  double noisePx_ = 1.0;
  int outliers_ = 0;
  bool headingGiven_ = false;
  double givenHeadingDeg_ = 0.0;
  double givenSdDeg_ = 0.0;
  double givenAt_ = 0.0;
  double lastFrameAt_ = 0.0;  // pass time of the last frame
  double turnPerUnit_ = 0.0;  // learned [deg/s per unit], 0 = not yet
  Pass history_[kHistory];
  int count_ = 0;  // passes kept
  int newest_ = -1;
  double lastOdometryRaw_ = 0.0;
};
