// The existing heading estimators behind the one interface, and the table of the
// poses they made this cycle.
#include "PoseEstimator.h"

#include <cmath>

#include "Angles.h"
#include "CameraDelay.h"
#include "HeadingAlignment.h"
#include "MotionSettings.h"
#include "MotionState.h"
#include "PoseFilter.h"
#include "PositionController.h"
#include "RobotRecord.h"
#include "RunConfig.h"

namespace {

// Until calibration measured it and unless --camera-delay set it: two frames at 30
// frames a second and the radio's turn.
const double kAssumedDelayMs = 80.0;

double measuredDelayMs = -1.0;  // below 0 = not measured
double measuredRadiusPx = 0.0;

bool valid(unsigned int i) { return i < static_cast<unsigned int>(kMaxRobots); }

EstimatorState& state(unsigned int i) { return robotRecord(i).estimator; }

PoseEstimate lawPose(unsigned int i) {
  PoseEstimate p;
  p.x = trackingClient.xCenter[i];
  p.y = trackingClient.yCenter[i];
  p.headingDeg = filteredTheta[i];
  return p;
}

// The law's centre with the camera's heading.
PoseEstimate cameraPose(unsigned int i) {
  PoseEstimate p = lawPose(i);
  p.headingDeg = trackingClient.estOrient[i];
  return p;
}

bool guardInUse() { return spacingGuardEnabled() && numRobotsToControl > 1; }

// The back light's direction of motion alone.
class CameraEstimator : public PoseEstimator {
 public:
  void update(unsigned int i, ULONGLONG) override { getCenterOfBasic(i); }
  PoseEstimate pose(unsigned int i) const override { return cameraPose(i); }
  // It keeps no heading of its own.
  void restartHeading(unsigned int, double) override {}
  PoseEstimate clearancePose(unsigned int i) const override { return lawPose(i); }
  bool readsOdometry() const override { return false; }
  bool headingFromOdometry(unsigned int) const override { return false; }
  void reset(unsigned int) override {}
};

// The camera after steady straight driving, odometry otherwise. The guard sees the
// robots by the aligned heading, whose centre it needs more exactly than the law
// needs its heading. A robot whose odometry turned otherwise than the camera during
// calibration steers by the camera alone.
class OdometryEstimator : public PoseEstimator {
 public:
  void update(unsigned int i, ULONGLONG) override {
    if (!odometryAgrees(i)) {
      getCenterOfBasic(i);
      state(i).clearance = lawPose(i);
      state(i).fromOdometry = false;
      return;
    }
    // Only the guard reads the aligned pose here.
    if (guardInUse()) {
      PoseEstimate& c = state(i).clearance;
      alignedPoseOf(i, &c.x, &c.y, &c.headingDeg);
    }
    getCenterOfAdvanced(i);
    if (!guardInUse()) state(i).clearance = lawPose(i);
    state(i).fromOdometry = useRobotTheta[i] == 1;
  }
  PoseEstimate pose(unsigned int i) const override { return odometryAgrees(i) ? lawPose(i) : cameraPose(i); }
  void restartHeading(unsigned int i, double headingDeg) override { restartHeadingFrom(i, headingDeg); }
  PoseEstimate clearancePose(unsigned int i) const override { return state(i).clearance; }
  // A robot the guard drives round another curves gently, and this estimate, five
  // such cycles on, would take the back light's swung direction for its heading
  // (30-60 degrees off, enough to turn the wrong way round near a wall once let go).
  // It goes on from the aligned heading instead, its confidence in the camera counted
  // afresh. So does a robot that has not left its spin's spot: the camera's heading
  // seeded at the spin's end was 50-70 degrees off for the last robots of a start
  // row, which then drove off toward the wall beside them. (The aligned pose is kept
  // up only while the guard is in use.)
  void noteHeldBack(unsigned int i) override {
    if (!guardInUse() || !odometryAgrees(i)) return;
    restartHeadingFrom(i, state(i).clearance.headingDeg);
  }
  bool readsOdometry() const override { return true; }
  bool headingFromOdometry(unsigned int i) const override { return state(i).fromOdometry; }
  void reset(unsigned int i) override {
    state(i).clearance = PoseEstimate{};
    state(i).fromOdometry = false;
  }
};

// Odometry, aligned to the camera on every stretch of forward driving.
class AlignedEstimator : public PoseEstimator {
 public:
  void update(unsigned int i, ULONGLONG) override {
    state(i).aided = odometryAgrees(i);
    if (!state(i).aided) {
      getCenterOfBasic(i);
      return;
    }
    double x = 0.0;
    double y = 0.0;
    double heading = 0.0;
    alignedPoseOf(i, &x, &y, &heading);
    getCenterOfAligned(i, heading);
  }
  PoseEstimate pose(unsigned int i) const override { return odometryAgrees(i) ? lawPose(i) : cameraPose(i); }
  void restartHeading(unsigned int i, double headingDeg) override { restartHeadingFrom(i, headingDeg); }
  PoseEstimate clearancePose(unsigned int i) const override { return lawPose(i); }
  bool readsOdometry() const override { return true; }
  bool headingFromOdometry(unsigned int i) const override { return state(i).aided; }
  void reset(unsigned int i) override { state(i).aided = false; }
};

// The pose filter (PoseFilter.h), one per robot, fed with the light of each new
// report, the commands each pass sent and the odometry read back.
class FilterEstimator : public PoseEstimator {
 public:
  void update(unsigned int i, ULONGLONG pass64) override {
    PoseFilterRobot& r = state(i).filtered;
    if (!originSet_) {
      origin64_ = pass64;
      originSet_ = true;
    }
    // Signed: a clock set back gives a time before the origin, not a huge one.
    const double t = static_cast<double>(static_cast<long long>(pass64 - origin64_)) / static_cast<double>(kTicksPerSecond);
    configure(i);
    // The commands of the last pass went out right after its estimate.
    if (r.passed) r.filter.noteCommands(r.lastPassS, lspeed[i], rspeed[i], robTheta[i]);
    const bool report = !r.passed || trackingClient.reportSerial[i] != r.serial;
    r.serial = trackingClient.reportSerial[i];
    r.passed = true;
    r.lastPassS = t;
    const bool wasStarted = r.filter.started();
    if (!wasStarted && !startFromSpin(i, t, report)) {
      // The end of the spin has not shown yet: the camera's pose meanwhile, the centre
      // anywhere on the circle round the light.
      getCenterOfBasic(i);
      r.pose = cameraPose(i);
      r.pose.centreSdPx = lightOffsetPx();
      return;
    }
    // A start from the spin's circle has taken this report already.
    if (report && (wasStarted || !r.filter.started())) {
      r.filter.observeLight(t, trackingClient.xPos[i], trackingClient.yPos[i], trackingClient.estOrient[i]);
    }
    r.pose = r.filter.predictTo(t);
    filteredTheta[i] = r.pose.headingDeg;
    trackingClient.xCenter[i] = r.pose.x;
    trackingClient.yCenter[i] = r.pose.y;
  }
  void restartHeading(unsigned int i, double headingDeg) override {
    configure(i);
    state(i).filtered.filter.restartHeading(headingDeg, kGivenHeadingSdDeg);
  }
  PoseEstimate pose(unsigned int i) const override { return state(i).filtered.pose; }
  PoseEstimate clearancePose(unsigned int i) const override { return state(i).filtered.pose; }
  bool readsOdometry() const override { return true; }
  bool readsSpinFindings() const override { return true; }
  bool headingFromOdometry(unsigned int i) const override { return odometryAgrees(i); }
  void reset(unsigned int i) override { state(i).filtered = PoseFilterRobot{}; }
  PoseFilter& filterOf(unsigned int i) { return state(i).filtered.filter; }

 private:
  // A heading from the spin's centre or the run-away rule's measured turn.
  static constexpr double kGivenHeadingSdDeg = 20.0;
  // Only a start value, which the filter corrects: a robot covering about 5 % of its
  // diameter a second per wheel unit.
  static constexpr double kDiametersPerSPerUnit = 0.055;
  // The calibration spin's wheel commands differ by 40 units.
  static constexpr double kSpinUnits = 40.0;
  // The spin's end shows a frame and a half after the delay at 30 fps.
  static constexpr double kSpinEndMarginS = 0.05;
  // The circle's centre, fitted to a few dozen lights, and the heading from one light
  // a radius away; a light farther than this off the circle means the robot moved.
  static constexpr double kSpinCentreSdPx = 1.0;
  static constexpr double kSpinHeadingSdDeg = 15.0;
  static constexpr double kOnCirclePx = 6.0;


  // Right after calibration the robot stands where its light circled, pointing from
  // the light to that centre: a start far better than the seed, which the camera's
  // delay shows while the robot still turns. False while the spin's end has not yet
  // shown; true when the filter started (or starts from its first report as usual,
  // without a circle or once the robot has left it).
  bool startFromSpin(unsigned int i, double t, bool report) {
    double cx = 0.0;
    double cy = 0.0;
    ULONGLONG stopped64 = 0;
    if (!spinCircleOf(i, &cx, &cy, &stopped64)) return true;
    const double stoppedS =
        static_cast<double>(static_cast<long long>(stopped64 - origin64_)) / static_cast<double>(kTicksPerSecond);
    if (t < stoppedS + cameraDelayMs() / 1000.0 + kSpinEndMarginS) return false;
    if (!report) return false;
    const double lx = trackingClient.xPos[i];
    const double ly = trackingClient.yPos[i];
    const double r = lightOffsetPx();
    if (std::fabs(std::hypot(lx - cx, ly - cy) - r) > kOnCirclePx) return true;  // it has moved on
    state(i).filtered.filter.startAtCentre(t, cx, cy, kSpinCentreSdPx, imageHeadingDeg(cx - lx, cy - ly), kSpinHeadingSdDeg);
    return true;
  }

  void configure(unsigned int i) {
    PoseFilterSettings s;
    s.lightOffsetPx = lightOffsetPx();
    s.delayS = cameraDelayMs() / 1000.0;
    const double spin = spinRateDegPerS(i);
    if (spin > 0.0) s.turnDegPerSPerUnit = spin / kSpinUnits;
    s.speedPxPerSPerUnit = robotDiamPixels > 0.0 ? kDiametersPerSPerUnit * robotDiamPixels : 1.0;
    s.odometryUsable = odometryAgrees(i);
    state(i).filtered.filter.configure(s);
  }

  bool originSet_ = false;
  ULONGLONG origin64_ = 0;
};

CameraEstimator cameraEstimator;
FilterEstimator filterEstimator;
OdometryEstimator odometryEstimator;
AlignedEstimator alignedEstimator;

}  // namespace

PoseEstimator& poseEstimator() {
  switch (headingEstimator()) {
    case HeadingEstimator::Camera: return cameraEstimator;
    case HeadingEstimator::CameraWithOdometry: return odometryEstimator;
    case HeadingEstimator::AlignedOdometry: return alignedEstimator;
    case HeadingEstimator::Filter: return filterEstimator;
  }
  return cameraEstimator;
}

void estimateRobotPose(unsigned int i, ULONGLONG pass64) {
  if (!valid(i)) return;
  PoseEstimator& estimator = poseEstimator();
  estimator.update(i, pass64);
  noteHeadingFromOdometry(i, estimator.headingFromOdometry(i));
}

const PoseEstimate& robotPose(unsigned int robot) {
  static PoseEstimate none;
  if (!valid(robot)) return none = PoseEstimate{};
  return state(robot).pose = poseEstimator().pose(robot);
}

double cameraDelayMs() {
  if (runConfig().cameraDelayMs >= 0.0) return runConfig().cameraDelayMs;
  return measuredDelayMs >= 0.0 ? measuredDelayMs : kAssumedDelayMs;
}

void noteSpinFindings(double delayMs, double lightRadiusPx) {
  measuredDelayMs = delayMs >= 0.0 ? delayMs : -1.0;
  measuredRadiusPx = lightRadiusPx > 0.0 ? lightRadiusPx : 0.0;
}

double lightOffsetPx() { return measuredRadiusPx > 0.0 ? measuredRadiusPx : robotDiamPixels / 2.0; }

void resetPoseEstimates() {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) {
    state(i).pose = PoseEstimate{};
    cameraEstimator.reset(i);
    odometryEstimator.reset(i);
    alignedEstimator.reset(i);
    filterEstimator.reset(i);
  }
  measuredDelayMs = -1.0;
  measuredRadiusPx = 0.0;
}
