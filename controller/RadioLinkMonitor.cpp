#include "RadioLinkMonitor.h"

#include "PositionController.h"
#include "RobotRadio.h"
#include "RobotStop.h"

namespace {

RadioSupervision supervision = RadioSupervision::Reports;

// One per slot of initAddress, the typed order, which identification never changes
// (so not in the robot records, which follow the robot index).
struct Link {
  ULONGLONG lastConfirmed64 = 0;  // [100-ns ticks]
  bool everConfirmed = false;
  // WaitResult: the robot's last wait timed out (its commands are unconfirmed since).
  bool lastWaitFailed = false;
  unsigned int timeouts = 0;
};
Link links[kMaxRobots];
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
  if (at64 > links[slot].lastConfirmed64) links[slot].lastConfirmed64 = at64;
  links[slot].everConfirmed = true;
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
    links[i] = Link{};
    links[i].lastConfirmed64 = now64;
  }
  lastCheck64 = now64;
}

int waitForUpdateChecked(int address) {
  const int result = waitForUpdate(address, kUpdateWaitUs);
  const unsigned int slot = slotOf(address);
  if (supervision == RadioSupervision::Off || slot >= numRobotsToControl) return result;
  ULONGLONG now64 = 0;
  updateTime(nullptr, nullptr, &now64);
  links[slot].lastWaitFailed = result != 0;
  if (result == 0) {
    noteConfirmed(slot, now64);
  } else {
    ++links[slot].timeouts;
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
  if (supervision == RadioSupervision::WaitResult && !links[slot].lastWaitFailed) return false;
  // A confirmation stamped after the caller's now64 (the caller read its clock
  // before the check that confirmed) is no silence at all.
  const ULONGLONG ms = elapsedMilliseconds(links[slot].lastConfirmed64, now64);
  if (ms <= kRadioUnconfirmedMs) return false;
  if (forMs != nullptr) *forMs = ms;
  return true;
}

bool radioLinkNeverConfirmed(int address) {
  if (supervision == RadioSupervision::Off) return false;
  const unsigned int slot = slotOf(address);
  return slot < numRobotsToControl && !links[slot].everConfirmed;
}

unsigned int radioLinkTimeouts(int address) {
  const unsigned int slot = slotOf(address);
  return slot < numRobotsToControl ? links[slot].timeouts : 0;
}
