// The shutdown request as both platforms record it; the handlers that record it are
// the platform bodies'.
#include "Shutdown.h"

#include "ShutdownRecord.h"

namespace shutdown_request {

std::atomic<int> requestedSignal{0};
std::atomic<int> signalsSeen{0};

bool requested() { return requestedSignal.load() != 0; }

int signalNumber() { return requestedSignal.load(); }

int exitStatus() {
  const int s = requestedSignal.load();
  return s != 0 ? 128 + s : 0;
}

void request(int signalNumber) {
  int none = 0;
  if (!requestedSignal.compare_exchange_strong(none, signalNumber)) return;
  int zero = 0;
  signalsSeen.compare_exchange_strong(zero, 1);
}

void requestForTest(int signalNumber) {
  requestedSignal = signalNumber;
  signalsSeen = 1;
}

void clearForTest() {
  requestedSignal = 0;
  signalsSeen = 0;
}

}  // namespace shutdown_request
