#include "PublishRate.h"

PublishRate::PublishRate(int hz) : period64_(kTicksPerSecond / static_cast<ULONGLONG>(hz > 0 ? hz : 1)) {}

bool PublishRate::due(PublishSlot& s, ULONGLONG now64) const {
  if (s.started && now64 < s.next64) return false;
  s.next64 = (s.started && now64 - s.next64 < period64_) ? s.next64 + period64_ : now64 + period64_;
  s.started = true;
  return true;
}
