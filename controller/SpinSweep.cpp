/*
 * Keeps a running minimum and maximum: after 0, 310 and 350 the sweep is 40, as 0 changes neither.
 */
#include "SpinSweep.h"

void SpinExtent::reset() {
  min_ = kNoMin;
  max_ = 0.0;
}

void SpinExtent::record(double coordinate) {
  if (min_ > coordinate && coordinate > 0) min_ = coordinate;
  if (coordinate > max_) max_ = coordinate;
}

double SpinExtent::sweep() const { return max_ - min_; }

bool SpinExtent::sweptMoreThan(double thresholdPx) const { return sweep() > thresholdPx; }
