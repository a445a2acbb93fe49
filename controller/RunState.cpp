#include "RunState.h"

#include "RunConfig.h"

namespace run_state {
namespace {

bool connectionClosed = false;
bool retriesAbandoned = false;
bool withoutFrames = false;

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

void setBoundedWaits(bool on) { runConfigForChange().boundedWaits = on; }
bool boundedWaits() { return runConfig().boundedWaits; }

void setTrackingServerPort(int port) { runConfigForChange().trackerPort = port; }
int trackingServerPort() { return runConfig().trackerPort; }

void setAnyParticleId(bool on) { runConfigForChange().anyParticleId = on; }
bool anyParticleId() { return runConfig().anyParticleId; }

void setTrackingServerHost(const std::string& host) { runConfigForChange().trackerHost = host; }
const std::string& trackingServerHost() { return runConfig().trackerHost; }

void reset() {
  connectionClosed = false;
  retriesAbandoned = false;
  withoutFrames = false;
}

}  // namespace run_state
