#include "CameraDelay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Angles.h"
#include "PositionController.h"
#include "RobotRecord.h"

namespace {

const double kMaxDelayS = 1.0;  // beyond this the measurement is taken for a fault
const int kMinOnLine = 5;       // samples needed on the line
const double kStartStepS = 0.001;
const int kMinCircle = 5;
// A circle only from a light that went at least this far round it.
const double kMinArcRad = kPi;

using Measurement = SpinMeasurement;
const int kSamples = kSpinSamples;

Measurement& measurementOf(unsigned int i) { return robotRecord(i).spinMeasurement; }

double median(std::vector<double>* v) {
  if (v->empty()) return 0.0;
  std::sort(v->begin(), v->end());
  return (*v)[v->size() / 2];
}

}  // namespace

bool fitCircle(const double* xPx, const double* yPx, int n, double* cxPx, double* cyPx, double* radiusPx) {
  if (n < kMinCircle) return false;
  // x^2 + y^2 + D x + E y + F = 0, about the points' mean for a well-conditioned system.
  double mx = 0.0;
  double my = 0.0;
  for (int j = 0; j < n; ++j) {
    mx += xPx[j];
    my += yPx[j];
  }
  mx /= n;
  my /= n;
  double A[3][4] = {};
  for (int j = 0; j < n; ++j) {
    const double x = xPx[j] - mx;
    const double y = yPx[j] - my;
    const double row[3] = {x, y, 1.0};
    const double rhs = -(x * x + y * y);
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) A[a][b] += row[a] * row[b];
      A[a][3] += row[a] * rhs;
    }
  }
  // Gaussian elimination with partial pivoting.
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 3; ++r) {
      if (std::fabs(A[r][c]) > std::fabs(A[pivot][c])) pivot = r;
    }
    if (std::fabs(A[pivot][c]) < 1e-12) return false;
    for (int k = 0; k < 4; ++k) std::swap(A[c][k], A[pivot][k]);
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double f = A[r][c] / A[c][c];
      for (int k = c; k < 4; ++k) A[r][k] -= f * A[c][k];
    }
  }
  const double D = A[0][3] / A[0][0];
  const double E = A[1][3] / A[1][1];
  const double F = A[2][3] / A[2][2];
  const double r2 = D * D / 4.0 + E * E / 4.0 - F;
  if (!(r2 > 0.0)) return false;
  const double cx = -D / 2.0;
  const double cy = -E / 2.0;
  // The fit takes the mean squared distance, which the noise grows by twice its
  // variance; the spread of the distances about the radius shows that variance.
  double spread = 0.0;
  const double r = std::sqrt(r2);
  for (int j = 0; j < n; ++j) {
    const double d = std::hypot(xPx[j] - mx - cx, yPx[j] - my - cy) - r;
    spread += d * d;
  }
  spread /= n;
  *cxPx = mx + cx;
  *cyPx = my + cy;
  *radiusPx = std::sqrt(std::max(r2 - 2.0 * spread, r2 / 4.0));
  return true;
}

bool motionStartS(const double* tS, const double* value, int n, double* startS) {
  if (n < kMinOnLine + 1) return false;
  // value = c before the start and c + rate (t - start) after it: for each start on a
  // 1 ms grid, c and rate by least squares; the start that fits best wins.
  double bestCost = 0.0;
  bool found = false;
  for (double start = tS[0]; start < tS[n - kMinOnLine]; start += kStartStepS) {
    double s1 = 0.0, sb = 0.0, sbb = 0.0, sv = 0.0, sbv = 0.0;
    int moving = 0;
    for (int j = 0; j < n; ++j) {
      const double b = tS[j] > start ? tS[j] - start : 0.0;
      if (b > 0.0) ++moving;
      s1 += 1.0;
      sb += b;
      sbb += b * b;
      sv += value[j];
      sbv += b * value[j];
    }
    if (moving < kMinOnLine || moving == n) continue;
    const double det = s1 * sbb - sb * sb;
    if (!(det > 0.0)) continue;
    const double rate = (s1 * sbv - sb * sv) / det;
    const double rest = (sv - rate * sb) / s1;
    if (!(rate > 0.0)) continue;
    double cost = 0.0;
    for (int j = 0; j < n; ++j) {
      const double b = tS[j] > start ? tS[j] - start : 0.0;
      const double e = value[j] - (rest + rate * b);
      cost += e * e;
    }
    if (!found || cost < bestCost) {
      bestCost = cost;
      *startS = start;
      found = true;
    }
  }
  return found;
}

bool spinCircleOf(unsigned int i, double* xPx, double* yPx, ULONGLONG* stopped64) {
  if (i >= static_cast<unsigned int>(kMaxRobots) || !measurementOf(i).circle) return false;
  const Measurement& m = measurementOf(i);
  *xPx = m.cx;
  *yPx = m.cy;
  *stopped64 = m.stopped64;
  return true;
}

void beginSpinMeasurement(unsigned int i, ULONGLONG command64, double restXPx, double restYPx) {
  if (i >= static_cast<unsigned int>(kMaxRobots)) return;
  Measurement& m = measurementOf(i);
  m = Measurement{};
  m.started = true;
  m.command64 = command64;
  // Where the light stood when the spin was commanded: the first resting sample.
  m.x[0] = restXPx;
  m.y[0] = restYPx;
  m.n = 1;
}

void recordSpinLight(unsigned int i, double xPx, double yPx, ULONGLONG now64) {
  if (i >= static_cast<unsigned int>(kMaxRobots)) return;
  Measurement& m = measurementOf(i);
  if (!m.started || m.n >= kSamples || now64 < m.command64) return;
  m.t[m.n] = ticksToSeconds(now64 - m.command64);
  m.x[m.n] = xPx;
  m.y[m.n] = yPx;
  ++m.n;
}

SpinFindings finishSpinMeasurement(unsigned int numRobots, ULONGLONG stopped64) {
  std::vector<double> delays;
  std::vector<double> radii;
  for (unsigned int i = 0; i < numRobots && i < static_cast<unsigned int>(kMaxRobots); ++i) {
    Measurement& m = measurementOf(i);
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;
    if (!m.started || !fitCircle(m.x, m.y, m.n, &cx, &cy, &r)) continue;
    m.started = false;
    // The light's angle about the circle's centre, unwrapped, turned either way.
    double angle[kSamples];
    double previous = std::atan2(m.y[0] - cy, m.x[0] - cx);
    angle[0] = 0.0;
    for (int j = 1; j < m.n; ++j) {
      const double now = std::atan2(m.y[j] - cy, m.x[j] - cx);
      angle[j] = angle[j - 1] + wrap180((now - previous) * 180.0 / kPi) * kPi / 180.0;
      previous = now;
    }
    const double turned = angle[m.n - 1];
    if (std::fabs(turned) < kMinArcRad) continue;
    radii.push_back(r);
    m.circle = true;
    m.cx = cx;
    m.cy = cy;
    m.stopped64 = stopped64;
    if (turned < 0.0) {
      for (int j = 0; j < m.n; ++j) angle[j] = -angle[j];
    }
    double start = 0.0;
    if (motionStartS(m.t, angle, m.n, &start) && start >= 0.0 && start <= kMaxDelayS) delays.push_back(start);
  }
  SpinFindings f;
  if (!delays.empty()) f.delayMs = median(&delays) * 1000.0;
  f.lightRadiusPx = median(&radii);
  return f;
}
