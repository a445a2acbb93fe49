#include "RadioLinkMonitor.h"

#include "PositionController.h"
#include "RobotRadio.h"
#include "RobotStop.h"

namespace {

RadioSupervision supervision = RadioSupervision::Reports;

// Per slot of initAddress, the typed order, which identification never changes.
ULONGLONG lastConfirmed64[kMaxRobots];  // [100-ns ticks]
bool everConfirmed[kMaxRobots];
// WaitResult: the robot's last wait timed out (its commands are unconfirmed since).
bool lastWaitFailed[kMaxRobots];
unsigned int timeouts[kMaxRobots];
ULONGLONG lastCheck64 = 0;

// The slot of a typed address; numRobotsToControl when the address is not one
// (0, the placeholder of an unmatched particle slot).
unsigned int slotOf(int address) {
  if (address == 0) return numRobotsToControl;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (initAddress[i] == address) return i;
  }
  return numRobotsToControl;
}

void noteConfirmed(unsigned int slot, ULONGLONG at64) {
  if (at64 > lastConfirmed64[slot]) lastConfirmed64[slot] = at64;
  everConfirmed[slot] = true;
}

}  // namespace

RadioSupervision chooseRadioSupervision(RadioSupervisionChoice choice, bool libraryReportsDelivery) {
  if (choice == RadioSupervisionChoice::Off) return RadioSupervision::Off;
  if (libraryReportsDelivery) return RadioSupervision::Reports;
  return choice == RadioSupervisionChoice::On ? RadioSupervision::WaitResult : RadioSupervision::Off;
}

void setRadioSupervision(RadioSupervision s) { supervision = s; }
RadioSupervision radioSupervision() { return supervision; }

void resetRadioLinkMonitor(ULONGLONG now64) {
  for (int i = 0; i < kMaxRobots; ++i) {
    lastConfirmed64[i] = now64;
    everConfirmed[i] = false;
    lastWaitFailed[i] = false;
    timeouts[i] = 0;
  }
  lastCheck64 = now64;
}

int waitForUpdateChecked(int address) {
  const int result = waitForUpdate(address, kUpdateWaitUs);
  const unsigned int slot = slotOf(address);
  if (supervision == RadioSupervision::Off || slot >= numRobotsToControl) return result;
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  lastWaitFailed[slot] = result != 0;
  if (result == 0) {
    noteConfirmed(slot, now64);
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
  if (supervision != RadioSupervision::Reports) return;
  if (elapsedMilliseconds(lastCheck64, now64) < kRadioCheckPeriodMs) return;
  lastCheck64 = now64;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    unsigned int sinceMs = 0;
    const int answer = getLastConfirmation(initAddress[i], &sinceMs);
    if (answer == 1) {
      noteConfirmed(i, now64);
    } else if (answer == 0) {
      // The commands given since are on their way; the link was working then.
      const ULONGLONG ticks = millisecondsToTicks(static_cast<ULONGLONG>(sinceMs));
      noteConfirmed(i, now64 > ticks ? now64 - ticks : 0);
    }
  }
}

ULONGLONG radioLinkMsUntilDue(ULONGLONG now64) {
  // Only a library that reports delivery is asked from the main loop.
  if (supervision != RadioSupervision::Reports) return ~0ULL;
  const ULONGLONG since = elapsedMilliseconds(lastCheck64, now64);
  return since >= kRadioCheckPeriodMs ? 0 : kRadioCheckPeriodMs - since;
}

bool radioLinkUnconfirmed(int address, ULONGLONG now64, ULONGLONG* forMs) {
  if (supervision == RadioSupervision::Off) return false;
  const unsigned int slot = slotOf(address);
  if (slot >= numRobotsToControl) return false;
  // Only a failed wait says anything when the waits are all there is.
  if (supervision == RadioSupervision::WaitResult && !lastWaitFailed[slot]) return false;
  // A confirmation stamped after the caller's now64 (the caller read its clock
  // before the check that confirmed) is no silence at all.
  const ULONGLONG ms = elapsedMilliseconds(lastConfirmed64[slot], now64);
  if (ms <= kRadioUnconfirmedMs) return false;
  if (forMs != nullptr) *forMs = ms;
  return true;
}

bool radioLinkNeverConfirmed(int address) {
  if (supervision == RadioSupervision::Off) return false;
  const unsigned int slot = slotOf(address);
  return slot < numRobotsToControl && !everConfirmed[slot];
}

unsigned int radioLinkTimeouts(int address) {
  const unsigned int slot = slotOf(address);
  return slot < numRobotsToControl ? timeouts[slot] : 0;
}
