#include "RobotRecord.h"

#include <vector>

#include "PositionController.h"

namespace {

RobotRecord records[kMaxRobots];

}  // namespace

RobotRecord& robotRecord(unsigned int i) { return records[i]; }

void resetRobotRecord(unsigned int i, int address) {
  if (i >= static_cast<unsigned int>(kMaxRobots)) return;
  records[i] = RobotRecord{};
  records[i].address = address;
}

void resetRobotRecords(const int* addresses, unsigned int count) {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) {
    resetRobotRecord(i, addresses != nullptr && i < count ? addresses[i] : 0);
  }
}

void refileRobotRecords(const int* addressOfSlot, unsigned int count) {
  if (count > static_cast<unsigned int>(kMaxRobots)) count = static_cast<unsigned int>(kMaxRobots);
  const std::vector<RobotRecord> before(records, records + count);
  std::vector<bool> taken(count, false);
  for (unsigned int i = 0; i < count; ++i) {
    const int address = addressOfSlot[i];
    unsigned int from = count;
    for (unsigned int k = 0; k < count && address != 0; ++k) {
      if (!taken[k] && before[k].address == address) {
        from = k;
        break;
      }
    }
    if (from < count) {
      taken[from] = true;
      records[i] = before[from];
      records[i].safetyGoesRound = -1;
    } else {
      resetRobotRecord(i, address);
    }
  }
}
