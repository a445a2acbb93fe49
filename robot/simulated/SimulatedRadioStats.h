// Counters of the simulated radio library's link, for tests, benchmarks and
// diagnostics. Not part of the robot maker's interface; only the simulated library
// has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim_radio {

struct LinkStats {
  std::uint64_t sent = 0;          // command datagrams handed to the socket
  std::uint64_t sendFailed = 0;    // command datagrams the socket refused
  std::uint64_t received = 0;      // datagrams read from the simulator's port
  std::uint64_t accepted = 0;      // sensor replies stored
  std::uint64_t acknowledged = 0;  // accepted replies that confirmed newer commands
  std::uint64_t malformed = 0;     // bad magic, version, kind, length or fields
  std::uint64_t foreign = 0;       // well-formed, for an address not served
  std::uint64_t unsent = 0;        // for a served robot, naming a sequence never sent
};

// Counters since the last startCommunication (kept after stopCommunication).
LinkStats linkStats();

// Update cycle of the base station [ns]: every cycle up to kRobotsPerCycle served
// robots, taken round-robin, get one command datagram each, so with up to four
// robots every robot is updated 125 times a second; with more, the radio's 500
// datagrams a second are shared (100 robots: 5 updates a second each). A shorter
// cycle buys little latency (the controller reacts to 30 camera frames a second)
// and costs a wake-up of the library's thread each time.
constexpr std::int64_t kUpdatePeriodNs = 8000000;
constexpr std::size_t kRobotsPerCycle = 4;

}  // namespace sim_radio
