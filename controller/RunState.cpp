/*
 * Holds the run's end reasons and settings in file-private variables that the functions below set
 * and read. A noted end reason stays set until reset().
 */
#include "RunState.h"

namespace run_state {
namespace {

const int kDefaultTrackingServerPort = 3000;

bool connectionClosed = false;
bool retriesAbandoned = false;
bool withoutFrames = false;
bool waitsOn = true;
bool anyId = true;
int serverPort = kDefaultTrackingServerPort;
// A function-local static is built at its first use, so even another file's static initialiser can
// call this.
std::string& serverHost() {
  static std::string host = "127.0.0.1";
  return host;
}

}  // namespace

void noteTrackingConnectionClosed() { connectionClosed = true; }
bool trackingConnectionClosed() { return connectionClosed; }

void noteAbandoned() { retriesAbandoned = true; }
bool abandoned() { return retriesAbandoned; }

void noteAbandonedWithoutFrames() {
  retriesAbandoned = true;
  withoutFrames = true;
}
bool abandonedWithoutFrames() { return withoutFrames; }

void setBoundedWaits(bool on) { waitsOn = on; }
bool boundedWaits() { return waitsOn; }

void setTrackingServerPort(int port) { serverPort = port; }
int trackingServerPort() { return serverPort; }

void setAnyParticleId(bool on) { anyId = on; }
bool anyParticleId() { return anyId; }

void setTrackingServerHost(const std::string& host) { serverHost() = host; }
// Refers to the stored string itself, so a kept reference shows later changes.
const std::string& trackingServerHost() { return serverHost(); }

// Repeats the initialisers above; a new variable needs its start value in both places.
void reset() {
  connectionClosed = false;
  retriesAbandoned = false;
  withoutFrames = false;
  waitsOn = true;
  anyId = true;
  serverPort = kDefaultTrackingServerPort;
  serverHost() = "127.0.0.1";
}

}  // namespace run_state
