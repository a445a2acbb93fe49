#include "PublishRate.h"

#include "RobotRecord.h"

PublishRate::PublishRate(int hz) : period64_(kTicksPerSecond / static_cast<ULONGLONG>(hz > 0 ? hz : 1)) {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) robotRecord(i).publish = PublishSlot{};
}

bool PublishRate::due(unsigned int i, ULONGLONG now64) {
  if (i >= static_cast<unsigned int>(kMaxRobots)) return false;
  PublishSlot& s = robotRecord(i).publish;
  if (s.started && now64 < s.next64) return false;
  s.next64 = (s.started && now64 - s.next64 < period64_) ? s.next64 + period64_ : now64 + period64_;
  s.started = true;
  return true;
}
