#include "SpinSweep.h"

void SpinExtent::reset() {
  min_ = kNoMin;
  max_ = 0.0;
  seen_ = false;
}

void SpinExtent::record(double coordinate) {
  if (coordinate > 0 && (!seen_ || coordinate < min_)) {
    min_ = coordinate;
    seen_ = true;
  }
  if (coordinate > max_) max_ = coordinate;
}

double SpinExtent::sweep() const { return max_ - min_; }

bool SpinExtent::sweptMoreThan(double thresholdPx) const { return sweep() > thresholdPx; }

void SpinTurn::reset() { *this = SpinTurn{}; }

void SpinTurn::record(double xPx, double yPx) {
  if (xPx <= 0.0) return;
  if (!started_) {
    started_ = true;
    x0_ = xPx;
    y0_ = yPx;
    return;
  }
  const double dx = xPx - x0_;
  const double dy = yPx - y0_;
  // The cross product with y taken upward (y negated): counter-clockwise on screen
  // is positive.
  area_ += dy_ * dx - dx_ * dy;
  dx_ = dx;
  dy_ = dy;
}

int spinTurnSense() { return kSpinRightSpeed > kSpinLeftSpeed ? 1 : -1; }
