// Each robot's state goes out at most `hz` times a second (the MQTT client's robot
// states): a robot is due when its slot has come. The slots follow each other by the
// period, so a loop that runs at the camera's frame rate still averages the full
// rate rather than a frame's multiple above it; a robot that fell more than a period
// behind starts afresh.
#pragma once

#include "Utility.h"

// One robot's slot, kept in its record (RobotRecord.h).
struct PublishSlot {
  bool started = false;
  ULONGLONG next64 = 0;  // [100-ns ticks]
};

class PublishRate {
 public:
  explicit PublishRate(int hz);
  // True when the slot's robot is due at now64 [100-ns ticks]; its next slot is then set.
  bool due(PublishSlot& slot, ULONGLONG now64) const;

 private:
  ULONGLONG period64_;
};
