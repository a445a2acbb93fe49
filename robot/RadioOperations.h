// The radio library's operations as one table of entry points, so that the program
// drives whichever library it was given: the one built in, or one loaded at run time
// (--radio-library). The program's calls of the plain functions (RobotRadio.h) go
// through the table that useRadioOperations installed.
#pragma once

#include <cstddef>

struct RadioOperations {
  int (*startCommunication)(int*, int);
  int (*stopCommunication)(void);
  void (*setRobotAddresses)(int*, int);
  void (*setLeftSpeed)(int, signed char);
  void (*setRightSpeed)(int, signed char);
  void (*setRed)(int, unsigned char);
  void (*setGreen)(int, unsigned char);
  void (*setBlue)(int, unsigned char);
  void (*turnOnBackIR)(int);
  void (*enableObstacleAvoidance)(int);
  void (*disableObstacleAvoidance)(int);
  void (*getAllProximity)(int, unsigned int*);
  int (*getBatteryPercent)(int);
  int (*getOdomTheta)(int);
  int (*waitForUpdate)(int, int);
  // The simulated library's additions (RobotRadio.h); null where a library lacks them.
  int (*radioReportsDelivery)(void);
  int (*getLastConfirmation)(int, unsigned int*);
};

// The C names of the 15 operations every radio library must export, in table order,
// and of the two optional ones.
const std::size_t kRadioOperationCount = 15;
extern const char* const kRadioOperationNames[kRadioOperationCount];
extern const char* const kRadioReportsDeliveryName;
extern const char* const kRadioLastConfirmationName;

// The table the plain functions call from now on. Installed once at start, before
// the first radio call; the library behind it is never unloaded.
void useRadioOperations(const RadioOperations& operations);

// True when the installed library says it reports delivery: it has the marker and
// the query, and the marker says 1.
bool radioLibraryReportsDelivery();
