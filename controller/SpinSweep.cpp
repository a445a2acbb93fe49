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
