// What the program knows of its own run beyond the controller's state: why the run
// must end (the tracking server closed the connection, a retry loop was abandoned)
// and a few of its settings (bounded waits, the tracking server's host and port), which
// are the run configuration's (RunConfig.h). One place with one reset for the run's
// state, instead of module-level variables that every test must remember.
#pragma once

#include <string>

namespace run_state {

// The tracking server closed (or reset) the connection: no more positions will come.
void noteTrackingConnectionClosed();
bool trackingConnectionClosed();

// A retry loop was abandoned: q between identification attempts, a shutdown
// signal, or a closed tracking connection. main then stops the robot and ends.
void noteAbandoned();
bool abandoned();
// The retries were abandoned while identification waited for frames that never
// came (noteAbandoned is set too): the run did not end as the operator wanted it to.
void noteAbandonedWithoutFrames();
bool abandonedWithoutFrames();

// On (the default): an idle loop waits a few milliseconds for the tracking socket
// instead of spinning. Off: poll in a tight loop, as the controller originally did
// (kept for latency comparisons).
void setBoundedWaits(bool on);
bool boundedWaits();

// The tracking server's TCP port; 3000 unless set.
void setTrackingServerPort(int port);
int trackingServerPort();
// On (the default): identification takes the particle that sweeps, whatever its id
// (0 .. 99), and files it under its robot's index. Off: only ids 0 .. robots - 1 are
// examined, and robot index i is particle i.
void setAnyParticleId(bool on);
bool anyParticleId();

// The tracking server's host, a name or an IPv4 address; 127.0.0.1 unless set.
void setTrackingServerHost(const std::string& host);
const std::string& trackingServerHost();

// The run's state above back to its start value; the settings stay.
void reset();

}  // namespace run_state
