/*
 * Opens a radio library and builds a complete operation table from it, or reports why it cannot.
 * All required names are looked up first, and only then are the untyped pointers given their types
 * and copied out.
 */
#include "RadioLibraryLoader.h"

#include "SharedLibrary.h"

namespace {

// Function is deduced from the table entry, so the cast always matches the field it fills. A null
// pointer stays null.
template <typename Function>
void take(void (*found)(), Function* entry) {
  // Each name's type is the one RobotRadio.h declares; a run-time load cannot check it.
  *entry = reinterpret_cast<Function>(found);
}

}  // namespace

bool loadRadioLibrary(const char* path, RadioOperations* operations, std::string* error) {
  std::string reason;
  void* library = openSharedLibrary(path, &reason);
  if (library == nullptr) {
    *error = std::string("the radio library ") + path + " cannot be loaded: " + reason;
    return false;
  }
  void (*found[kRadioOperationCount])();
  std::string missing;
  for (std::size_t i = 0; i < kRadioOperationCount; ++i) {
    found[i] = sharedLibraryFunction(library, kRadioOperationNames[i]);
    // Goes on after a miss so that one message lists them all, such as "setRed, setBlue".
    if (found[i] == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(kRadioOperationNames[i]);
  }
  if (!missing.empty()) {
    // Not closed: whatever its initialisation started may still run.
    *error = std::string("the radio library ") + path + " lacks the radio operations: " + missing;
    return false;
  }
  RadioOperations ops{};
  // Each index must match the position in kRadioOperationNames; a swapped pair would still compile
  // and call the wrong function.
  take(found[0], &ops.startCommunication);
  take(found[1], &ops.stopCommunication);
  take(found[2], &ops.setRobotAddresses);
  take(found[3], &ops.setLeftSpeed);
  take(found[4], &ops.setRightSpeed);
  take(found[5], &ops.setRed);
  take(found[6], &ops.setGreen);
  take(found[7], &ops.setBlue);
  take(found[8], &ops.turnOnBackIR);
  take(found[9], &ops.enableObstacleAvoidance);
  take(found[10], &ops.disableObstacleAvoidance);
  take(found[11], &ops.getAllProximity);
  take(found[12], &ops.getBatteryPercent);
  take(found[13], &ops.getOdomTheta);
  take(found[14], &ops.waitForUpdate);
  // The two optional entries skip the check for missing names; a null here is handled by the
  // wrappers that call them.
  take(sharedLibraryFunction(library, kRadioReportsDeliveryName), &ops.radioReportsDelivery);
  take(sharedLibraryFunction(library, kRadioLastConfirmationName), &ops.getLastConfirmation);
  *operations = ops;
  return true;
}
