// Counters of the simulated radio library's link, for tests, benchmarks and
// diagnostics. Not part of the robot maker's interface; only the simulated library
// has them.
#pragma once

#include <cstdint>

namespace sim_radio {

struct LinkStats {
  std::uint64_t sent = 0;        // command datagrams handed to the socket
  std::uint64_t sendFailed = 0;  // command datagrams the socket refused
  std::uint64_t received = 0;    // datagrams read from the simulator's port
  std::uint64_t accepted = 0;    // sensor replies stored
  std::uint64_t malformed = 0;   // bad magic, version, kind, length or fields
  std::uint64_t foreign = 0;     // well-formed, for an address not served
};

// Counters since the last startCommunication (kept after stopCommunication).
LinkStats linkStats();

// Time between two command datagrams of the base station [ns]. The robots served
// share the slots round-robin.
constexpr std::int64_t kSlotPeriodNs = 2000000;

}  // namespace sim_radio
