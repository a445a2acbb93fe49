// The controller's live view (positioncontrol --view): a page that shows what the
// controller believes, live, in a real arena as much as on the simulator: every
// reported particle, each robot's believed centre, heading, target, the waypoints,
// wheel commands, LED, state and alerts, and the run's counters.
//
// The HTTP server runs on threads of its own (shell/ViewServer.h). The control
// loop's thread publishes a snapshot at most every kPublishPeriodMs: it copies it
// under a lock held only for the copy and never waits for a client; the server's
// threads format their answers from their own copy of it.
//
//   GET /            the page (controller/web/view.html)
//   GET /events      each new snapshot as a server-sent event (what the page reads)
//   GET /state.json  the latest snapshot (stateJson)
#pragma once

#include <cstdint>
#include <string>

#include "RobotBelief.h"
#include "Utility.h"

namespace controller_view {

const std::uint16_t kDefaultPort = 8081;
// Snapshots at most 20 times a second [ms].
const ULONGLONG kPublishPeriodMs = 50;
// The page's feed sends the newest snapshot at most this often [ms]: ten updates a
// second are smooth for robots at 50 px/s, and each costs the program about 0.15 ms
// of CPU on the test machine (the loopback send most of it).
const int kStreamPeriodMs = 100;

// Whether this build can serve the view (not on Windows, as arena-sim's).
bool built();
// Serves the page on address:port. False with a message naming the port; *portInUse
// tells a taken port from other failures.
bool open(const std::string& address, std::uint16_t port, std::string* error, bool* portInUse);
bool serving();
// From the main loop, at now64: takes a snapshot of numRobots robots for the page
// when kPublishPeriodMs have passed since the last one.
void publish(unsigned int numRobots, ULONGLONG now64);
// From identification and calibration: a snapshot of the particles and waypoints
// without robots, and what is under way (phase), at the same rate.
void publishPhase(const std::string& phase, ULONGLONG now64);
// Stops the server and joins its threads.
void close();

// The latest snapshot as the page reads it (tests).
std::string stateJson();

}  // namespace controller_view
