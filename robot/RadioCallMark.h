// Which radio library call the program is in, for a thread that watches for a call
// that does not return. The thread that calls the library marks each call's entry
// and exit; any thread may read the mark. Two atomic stores a call, no lock.
#pragma once

#include <cstdint>

namespace radio_call_mark {

// The operations by their index in kRadioOperationNames (RadioOperations.h).
const int kNoCall = -1;

struct Call {
  std::uint32_t serial;  // counts the calls begun (it wraps)
  int operation;         // kNoCall between calls
  int address;           // the robot's address, 0 for calls without one
};

// The call now in progress, if any.
Call current();
// The name of an operation index, "a radio call" for one out of range.
const char* operationName(int operation);

// Marks a call for its lifetime; not nested.
class Scope {
 public:
  Scope(int operation, int address);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace radio_call_mark
