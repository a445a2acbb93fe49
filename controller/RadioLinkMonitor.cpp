#include "RadioLinkMonitor.h"

#include "PositionController.h"
#include "RobotRadio.h"
#include "RobotStop.h"

namespace {

// Per slot of initAddress, the typed order, which identification never changes.
ULONGLONG lastConfirmed64[kMaxRobots];  // [100-ns ticks]
ULONGLONG lastAsked64[kMaxRobots];
unsigned int timeouts[kMaxRobots];
// The slot the next main-loop check starts from: after one that timed out, the
// others get their turn before it is asked again.
unsigned int nextCheckSlot = 0;

// The slot of a typed address; numRobotsToControl when the address is not one
// (0, the placeholder of an unmatched particle slot).
unsigned int slotOf(int address) {
  if (address == 0) return numRobotsToControl;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (initAddress[i] == address) return i;
  }
  return numRobotsToControl;
}

}  // namespace

void resetRadioLinkMonitor(ULONGLONG now64) {
  for (int i = 0; i < kMaxRobots; ++i) {
    lastConfirmed64[i] = now64;
    lastAsked64[i] = now64;
    timeouts[i] = 0;
  }
  nextCheckSlot = 0;
}

int waitForUpdateChecked(int address) {
  const int result = waitForUpdate(address, kUpdateWaitUs);
  const unsigned int slot = slotOf(address);
  if (slot >= numRobotsToControl) return result;
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  lastAsked64[slot] = now64;
  if (result == 0) {
    lastConfirmed64[slot] = now64;
  } else {
    ++timeouts[slot];
  }
  return result;
}

void radioLinkExec() {
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  radioLinkExec(now64);
}

void radioLinkExec(ULONGLONG now64) {
  const unsigned int n = numRobotsToControl;
  for (unsigned int k = 0; k < n; ++k) {
    const unsigned int i = (nextCheckSlot + k) % n;
    if (elapsedMilliseconds(lastAsked64[i], now64) < kRadioCheckPeriodMs) continue;
    // A silent link costs the whole wait: with several silent robots, one wait per
    // pass keeps the loop (keys, watchdog, screen) running between them.
    if (waitForUpdateChecked(initAddress[i]) != 0) {
      nextCheckSlot = (i + 1) % n;
      return;
    }
  }
}

ULONGLONG radioLinkMsUntilDue(ULONGLONG now64) {
  ULONGLONG due = ~0ULL;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    const ULONGLONG since = elapsedMilliseconds(lastAsked64[i], now64);
    const ULONGLONG left = since >= kRadioCheckPeriodMs ? 0 : kRadioCheckPeriodMs - since;
    if (left < due) due = left;
  }
  return due;
}

bool radioLinkUnconfirmed(int address, ULONGLONG now64, ULONGLONG* forMs) {
  const unsigned int slot = slotOf(address);
  if (slot >= numRobotsToControl) return false;
  // A confirmation stamped after the caller's now64 (the caller read its clock
  // before the check that confirmed) is no silence at all.
  const ULONGLONG ms = elapsedMilliseconds(lastConfirmed64[slot], now64);
  if (ms <= kRadioUnconfirmedMs) return false;
  if (forMs != nullptr) *forMs = ms;
  return true;
}

unsigned int radioLinkTimeouts(int address) {
  const unsigned int slot = slotOf(address);
  return slot < numRobotsToControl ? timeouts[slot] : 0;
}
