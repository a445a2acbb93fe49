#include "RunOutputs.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace run_outputs {

namespace {
// Set by the control thread (the log) and by the telemetry's writer thread.
std::atomic<bool> failed{false};
}

void reportWriteError(const char* what, const char* fileName, int errorNumber) {
  reportWriteFailure(what, fileName, std::strerror(errorNumber));
}

void reportWriteFailure(const char* what, const char* fileName, const char* reason) {
  failed = true;
  std::fprintf(stderr, "The %s %s could not be written (%s); it is closed and the run goes on without it.\n",
               what, fileName, reason);
}

bool writeFailed() { return failed; }

int withOutputResult(int status) { return (status == 0 && failed) ? kOutputFailedStatus : status; }

void reset() { failed = false; }

}  // namespace run_outputs
