// Each robot's state goes out at most `hz` times a second: robot i is due when its
// slot has come. The slots follow each other by the period, so a loop that runs at
// the camera's frame rate still averages the full rate rather than a frame's
// multiple above it; a robot that fell more than a period behind starts afresh.
#pragma once

#include "PositionController.h"
#include "Utility.h"

class PublishRate {
 public:
  // Every robot starts afresh.
  explicit PublishRate(int hz);
  // True when robot index i is due at now64 [100-ns ticks]; its next slot is then set.
  bool due(unsigned int i, ULONGLONG now64);

 private:
  ULONGLONG period64_;
};
