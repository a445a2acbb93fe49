#include "PoseFilter.h"

#include <algorithm>
#include <cmath>

#include "Angles.h"

namespace {

const int N = 5;
const double kDegPerRad = 180.0 / kPi;

// Process noise (per second, or per px and degree moved): pushes and slip move a
// robot off its commanded way; odometry counts whole degrees and misses slip.
const double kSlipPerPx = 0.05;               // of the way covered, standard deviation
const double kDriftPx2PerS = 0.5;             // random walk of the centre [px^2/s]
const double kOdometryTurnError = 0.03;       // of the turn the odometry counted
const double kOdometryDriftRad2PerS = 0.0003; // about 1 deg/s
const double kModelTurnError = 0.25;          // of a turn taken from the commands alone
const double kModelDriftRad2PerS = 0.01;      // about 6 deg/s
const double kSpeedDrift2PerS = 0.0009;       // the speed per unit wanders slowly
const double kTurnErrorDrift2PerS = 1e-7;     // and so does the odometry's turn error
// Wheels 5 % apart at a mean of 50 units turn a robot by about 0.006 rad/s per unit.
const double kStartTurnErrorSd = 0.005;

// Light noise: a start value, its bounds, and how fast the estimate follows.
const double kStartNoisePx = 1.0;
const double kMinNoisePx = 0.3;
const double kMaxNoisePx = 6.0;
const double kNoiseLearnRate = 0.02;
// A light farther than this many standard deviations (squared, two coordinates) is
// not taken; this many in a row mean the robot is elsewhere and the filter starts
// again from the light.
const double kGateSquared = 25.0;
const int kOutliersToRestart = 3;
// A frame after such a pause (identification, lost tracking) starts the filter again.
const double kRestartGapS = 1.0;
// A heading given this long before a restart is still used for it.
const double kGivenHeadingValidS = 2.0;
const double kUnknownHeadingSdDeg = 90.0;
const double kRestartHeadingSdDeg = 45.0;
// Only turns with the wheels this far apart teach the turn rate per unit.
const int kTurnLearnMinUnits = 10;
const double kTurnLearnRate = 0.1;

double wrapPi(double a) {
  a = std::fmod(a + kPi, 2.0 * kPi);
  if (a < 0.0) a += 2.0 * kPi;
  return a - kPi;
}

void symmetrize(double P[N][N]) {
  for (int r = 0; r < N; ++r) {
    for (int c = r + 1; c < N; ++c) {
      const double m = 0.5 * (P[r][c] + P[c][r]);
      P[r][c] = m;
      P[c][r] = m;
    }
  }
}

// P <- F P F^T for F the identity but for row 0, 1 and 2's entries given.
void transform(double P[N][N], const double F[N][N]) {
  double FP[N][N];
  for (int r = 0; r < N; ++r) {
    for (int c = 0; c < N; ++c) {
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += F[r][k] * P[k][c];
      FP[r][c] = sum;
    }
  }
  for (int r = 0; r < N; ++r) {
    for (int c = 0; c < N; ++c) {
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += FP[r][k] * F[c][k];
      P[r][c] = sum;
    }
  }
}

}  // namespace

void PoseFilter::clear() {
  started_ = false;
  state_ = State{};
  stateTime_ = 0.0;
  noisePx_ = kStartNoisePx;
  outliers_ = 0;
  headingGiven_ = false;
  turnPerUnit_ = 0.0;
  count_ = 0;
  newest_ = -1;
  lastFrameAt_ = 0.0;
}

void PoseFilter::noteCommands(double t, int left, int right, int odometryDeg) {
  Pass p;
  p.t = t;
  p.left = left;
  p.right = right;
  const double raw = static_cast<double>(odometryDeg);
  p.odometryDeg = count_ == 0 ? raw : history_[newest_].odometryDeg + wrap180(raw - lastOdometryRaw_);
  lastOdometryRaw_ = raw;
  newest_ = (newest_ + 1) % kHistory;
  history_[newest_] = p;
  if (count_ < kHistory) ++count_;
  learnTurnRate();
}

void PoseFilter::learnTurnRate() {
  if (count_ < 2 || !settings_.odometryUsable) return;
  const Pass& now = history_[newest_];
  const Pass& before = history_[(newest_ + kHistory - 1) % kHistory];
  const int units = before.right - before.left;
  const double dt = now.t - before.t;
  if (std::abs(units) < kTurnLearnMinUnits || dt <= 0.0) return;
  const double rate = (now.odometryDeg - before.odometryDeg) / dt / units;
  if (rate <= 0.0) return;
  turnPerUnit_ = turnPerUnit_ <= 0.0 ? rate : turnPerUnit_ + kTurnLearnRate * (rate - turnPerUnit_);
}

const PoseFilter::Pass* PoseFilter::passAt(double t) const {
  for (int k = 0; k < count_; ++k) {
    const Pass& p = history_[(newest_ + kHistory - k) % kHistory];
    if (p.t <= t) return &p;
  }
  return nullptr;
}

bool PoseFilter::odometryAt(double t, double* deg) const {
  if (count_ == 0) return false;
  const Pass& newest = history_[newest_];
  if (t > newest.t) return false;
  for (int k = 0; k + 1 < count_; ++k) {
    const Pass& later = history_[(newest_ + kHistory - k) % kHistory];
    const Pass& earlier = history_[(newest_ + kHistory - k - 1) % kHistory];
    if (earlier.t <= t) {
      const double span = later.t - earlier.t;
      const double f = span > 0.0 ? (t - earlier.t) / span : 1.0;
      *deg = earlier.odometryDeg + f * (later.odometryDeg - earlier.odometryDeg);
      return true;
    }
  }
  *deg = history_[(newest_ + kHistory - count_ + 1) % kHistory].odometryDeg;
  return true;
}

void PoseFilter::step(State* st, double meanUnits, double turnRad, double dt, bool byOdometry) const {
  double* s = st->s;
  const double bias = s[4] * meanUnits * dt;  // the turn the odometry misses
  const double dth = turnRad + (byOdometry ? bias : 0.0);
  const double mid = s[2] + dth / 2.0;
  const double c = std::cos(mid);
  const double sn = std::sin(mid);
  const double ds = s[3] * meanUnits * dt;
  s[0] += ds * c;
  s[1] -= ds * sn;
  s[2] = wrapPi(s[2] + dth);

  double F[N][N] = {};
  for (int k = 0; k < N; ++k) F[k][k] = 1.0;
  F[0][2] = -ds * sn;
  F[0][3] = meanUnits * dt * c;
  F[1][2] = -ds * c;
  F[1][3] = -meanUnits * dt * sn;
  if (byOdometry) {
    F[0][4] = -ds * sn * meanUnits * dt / 2.0;
    F[1][4] = -ds * c * meanUnits * dt / 2.0;
    F[2][4] = meanUnits * dt;
  }
  transform(st->P, F);

  const double slip = kSlipPerPx * ds;
  const double qxy = slip * slip + kDriftPx2PerS * dt;
  const double turnError = (byOdometry ? kOdometryTurnError : kModelTurnError) * turnRad;
  const double qth = turnError * turnError + (byOdometry ? kOdometryDriftRad2PerS : kModelDriftRad2PerS) * dt;
  st->P[0][0] += qxy;
  st->P[1][1] += qxy;
  st->P[2][2] += qth;
  st->P[3][3] += kSpeedDrift2PerS * dt;
  st->P[4][4] += kTurnErrorDrift2PerS * dt;
}

void PoseFilter::propagate(State* st, double a, double b) const {
  if (!(b > a)) return;
  const Pass* oldest = count_ > 0 ? &history_[(newest_ + kHistory - count_ + 1) % kHistory] : nullptr;
  const double newestT = count_ > 0 ? history_[newest_].t : a;
  const double turnRate = (turnPerUnit_ > 0.0 ? turnPerUnit_ : settings_.turnDegPerSPerUnit) / kDegPerRad;
  double t0 = a;
  while (t0 < b) {
    // The segment runs to the next pass after t0, or to b.
    double t1 = b;
    for (int k = 0; k < count_; ++k) {
      const Pass& p = history_[(newest_ + kHistory - k) % kHistory];
      if (p.t <= t0) break;
      if (p.t < t1) t1 = p.t;
    }
    const Pass* cmd = passAt(t0);
    const int left = cmd != nullptr ? cmd->left : 0;
    const int right = cmd != nullptr ? cmd->right : 0;
    const double dt = t1 - t0;
    const double mean = (left + right) / 2.0;
    double od0 = 0.0;
    double od1 = 0.0;
    const bool byOdometry = settings_.odometryUsable && oldest != nullptr && t0 >= oldest->t && t1 <= newestT &&
                            odometryAt(t0, &od0) && odometryAt(t1, &od1);
    const double turn = byOdometry ? (od1 - od0) / kDegPerRad : turnRate * (right - left) * dt;
    step(st, mean, turn, dt, byOdometry);
    t0 = t1;
  }
}

void PoseFilter::startFrom(double t, double xPx, double yPx, double headingDeg, double headingSdDeg) {
  const double r = settings_.lightOffsetPx;
  const double th = wrapPi(headingDeg / kDegPerRad);
  const double sdTh = headingSdDeg / kDegPerRad;
  // A restart keeps what the filter learned about the robot's drive.
  const bool keepLearned = started_;
  const double speed = keepLearned ? state_.s[3] : settings_.speedPxPerSPerUnit;
  const double turnError = keepLearned ? state_.s[4] : 0.0;
  const double speedVar = keepLearned ? state_.P[3][3] : std::pow(0.5 * settings_.speedPxPerSPerUnit, 2);
  const double turnErrorVar = keepLearned ? state_.P[4][4] : kStartTurnErrorSd * kStartTurnErrorSd;
  state_ = State{};
  state_.s[0] = xPx + r * std::cos(th);
  state_.s[1] = yPx - r * std::sin(th);
  state_.s[2] = th;
  state_.s[3] = speed;
  state_.s[4] = turnError;
  // The centre hangs on the heading: it lies r ahead of the light.
  const double jx = -r * std::sin(th);
  const double jy = -r * std::cos(th);
  const double var = sdTh * sdTh;
  const double n2 = noisePx_ * noisePx_;
  state_.P[0][0] = n2 + jx * jx * var;
  state_.P[1][1] = n2 + jy * jy * var;
  state_.P[0][1] = state_.P[1][0] = jx * jy * var;
  state_.P[0][2] = state_.P[2][0] = jx * var;
  state_.P[1][2] = state_.P[2][1] = jy * var;
  state_.P[2][2] = var;
  state_.P[3][3] = speedVar;
  state_.P[4][4] = turnErrorVar;
  stateTime_ = t;
  outliers_ = 0;
  started_ = true;
}

void PoseFilter::startAtCentre(double t, double xPx, double yPx, double centreSdPx, double headingDeg,
                               double headingSdDeg) {
  state_ = State{};
  state_.s[0] = xPx;
  state_.s[1] = yPx;
  state_.s[2] = wrapPi(headingDeg / kDegPerRad);
  state_.s[3] = settings_.speedPxPerSPerUnit;
  state_.P[0][0] = state_.P[1][1] = centreSdPx * centreSdPx;
  state_.P[2][2] = std::pow(headingSdDeg / kDegPerRad, 2);
  state_.P[3][3] = std::pow(0.5 * settings_.speedPxPerSPerUnit, 2);
  state_.P[4][4] = kStartTurnErrorSd * kStartTurnErrorSd;
  stateTime_ = t - settings_.delayS;
  lastFrameAt_ = t;
  outliers_ = 0;
  headingGiven_ = false;
  started_ = true;
}

void PoseFilter::observeLight(double t, double xPx, double yPx, double fallbackHeadingDeg) {
  const double capture = t - settings_.delayS;
  const bool pause = started_ && t - lastFrameAt_ > kRestartGapS;
  lastFrameAt_ = t;
  if (!started_ || pause) {
    const bool given = headingGiven_ && t - givenAt_ <= kGivenHeadingValidS;
    const double heading = given ? givenHeadingDeg_ : (started_ ? state_.s[2] * kDegPerRad : fallbackHeadingDeg);
    const double sd = given ? givenSdDeg_ : (started_ ? kRestartHeadingSdDeg : kUnknownHeadingSdDeg);
    startFrom(std::max(capture, stateTime_), xPx, yPx, heading, sd);
    headingGiven_ = false;
    return;
  }
  const double at = std::max(capture, stateTime_);
  propagate(&state_, stateTime_, at);
  stateTime_ = at;

  double* s = state_.s;
  double(&P)[N][N] = state_.P;
  const double r = settings_.lightOffsetPx;
  const double c = std::cos(s[2]);
  const double sn = std::sin(s[2]);
  const double nx = xPx - (s[0] - r * c);
  const double ny = yPx - (s[1] + r * sn);
  // H: d light / d state; the light hangs r behind the centre.
  double H[2][N] = {{1.0, 0.0, r * sn, 0.0, 0.0}, {0.0, 1.0, r * c, 0.0, 0.0}};
  double PHt[N][2];
  for (int k = 0; k < N; ++k) {
    for (int m = 0; m < 2; ++m) {
      double sum = 0.0;
      for (int j = 0; j < N; ++j) sum += P[k][j] * H[m][j];
      PHt[k][m] = sum;
    }
  }
  double HPHt[2][2];
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      double sum = 0.0;
      for (int j = 0; j < N; ++j) sum += H[a][j] * PHt[j][b];
      HPHt[a][b] = sum;
    }
  }
  const double n2 = noisePx_ * noisePx_;
  const double S00 = HPHt[0][0] + n2;
  const double S11 = HPHt[1][1] + n2;
  const double S01 = HPHt[0][1];
  const double det = S00 * S11 - S01 * S01;
  if (!(det > 0.0)) return;
  const double i00 = S11 / det;
  const double i11 = S00 / det;
  const double i01 = -S01 / det;
  const double d2 = nx * (i00 * nx + i01 * ny) + ny * (i01 * nx + i11 * ny);
  if (d2 > kGateSquared) {
    if (++outliers_ >= kOutliersToRestart) {
      startFrom(at, xPx, yPx, s[2] * kDegPerRad, kRestartHeadingSdDeg);
    } else {
      // Less sure where the robot is, so the next light is judged more kindly.
      P[0][0] += n2;
      P[1][1] += n2;
    }
    return;
  }
  outliers_ = 0;
  // The light's noise: what the innovations show beyond the state's own uncertainty.
  const double excess = 0.5 * (nx * nx + ny * ny) - 0.5 * (HPHt[0][0] + HPHt[1][1]);
  const double learned = n2 + kNoiseLearnRate * (std::max(excess, 0.0) - n2);
  noisePx_ = std::min(kMaxNoisePx, std::max(kMinNoisePx, std::sqrt(std::max(learned, 0.0))));

  double K[N][2];
  for (int k = 0; k < N; ++k) {
    K[k][0] = PHt[k][0] * i00 + PHt[k][1] * i01;
    K[k][1] = PHt[k][0] * i01 + PHt[k][1] * i11;
  }
  for (int k = 0; k < N; ++k) s[k] += K[k][0] * nx + K[k][1] * ny;
  s[2] = wrapPi(s[2]);
  // P <- P - K H P, with H P = PHt^T.
  double next[N][N];
  for (int a = 0; a < N; ++a) {
    for (int b = 0; b < N; ++b) next[a][b] = P[a][b] - (K[a][0] * PHt[b][0] + K[a][1] * PHt[b][1]);
  }
  for (int a = 0; a < N; ++a) {
    for (int b = 0; b < N; ++b) P[a][b] = next[a][b];
  }
  symmetrize(P);
  s[3] = std::max(0.05 * settings_.speedPxPerSPerUnit, s[3]);
}

void PoseFilter::restartHeading(double headingDeg, double sdDeg) {
  headingGiven_ = true;
  givenHeadingDeg_ = headingDeg;
  givenSdDeg_ = sdDeg;
  givenAt_ = lastFrameAt_;
  if (!started_) return;
  double* s = state_.s;
  double(&P)[N][N] = state_.P;
  const double S = P[2][2] + std::pow(sdDeg / kDegPerRad, 2);
  const double nu = wrapPi(headingDeg / kDegPerRad - s[2]);
  double K[N];
  for (int k = 0; k < N; ++k) K[k] = P[k][2] / S;
  for (int k = 0; k < N; ++k) s[k] += K[k] * nu;
  s[2] = wrapPi(s[2]);
  double row[N];
  for (int k = 0; k < N; ++k) row[k] = P[2][k];
  for (int a = 0; a < N; ++a) {
    for (int b = 0; b < N; ++b) P[a][b] -= K[a] * row[b];
  }
  symmetrize(P);
}

PoseEstimate PoseFilter::predictTo(double t) const {
  PoseEstimate e;
  if (!started_) return e;
  State st = state_;
  propagate(&st, stateTime_, t);
  e.x = st.s[0];
  e.y = st.s[1];
  e.headingDeg = wrap360(st.s[2] * kDegPerRad);
  const double a = st.P[0][0];
  const double b = st.P[0][1];
  const double d = st.P[1][1];
  const double worst = (a + d) / 2.0 + std::sqrt((a - d) * (a - d) / 4.0 + b * b);
  e.centreSdPx = std::sqrt(std::max(worst, 0.0));
  e.headingSdDeg = std::sqrt(std::max(st.P[2][2], 0.0)) * kDegPerRad;
  const Pass* cmd = count_ > 0 ? &history_[newest_] : nullptr;
  if (cmd != nullptr) {
    const double mean = (cmd->left + cmd->right) / 2.0;
    const double rate = turnPerUnit_ > 0.0 ? turnPerUnit_ : settings_.turnDegPerSPerUnit;
    e.speedPxPerS = st.s[3] * mean;
    e.turnDegPerS = rate * (cmd->right - cmd->left) + st.s[4] * mean * kDegPerRad;
  }
  return e;
}
