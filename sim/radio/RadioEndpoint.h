// The simulator's end of the simulated radio link: a UDP socket on loopback that
// answers the radio library's command datagrams for the robots the world knows,
// with their sensor readings. Runs on the simulator's single thread: the caller
// polls fd() and calls handleReadable() when it is readable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RobotWorld.h"
#include "SocketHandle.h"

namespace sim {

struct RadioEndpointOptions {
  std::uint16_t port = 3001;      // UDP port on 127.0.0.1
  double lossProbability = 0.0;   // chance that a datagram is dropped, each way
  std::uint32_t seed = 1;         // for the loss draws
  // Where the endpoint says that commands came for an address it does not serve:
  // one line (ending in a newline) per unknown address, the first time a well-formed
  // command for it arrives. The radio library sends about 125 datagrams a second
  // for a mistyped address, so a line per datagram would bury the log. Empty: silent.
  std::function<void(const std::string& line)> log;
  // The addresses the world serves, named in that line so the operator sees which
  // one to type instead.
  std::vector<int> robotAddresses;
};

class RadioEndpoint {
 public:
  RadioEndpoint(RobotWorld& world, RadioEndpointOptions options);
  ~RadioEndpoint();
  RadioEndpoint(const RadioEndpoint&) = delete;
  RadioEndpoint& operator=(const RadioEndpoint&) = delete;

  // Binds the socket. On failure returns false with a message naming the port.
  bool open(std::string* error);
  SocketHandle fd() const;
  // The port bound by open(): the one asked for, or the kernel's pick when that was 0.
  std::uint16_t port() const;
  // Drains every datagram waiting, applies and answers each valid one.
  void handleReadable();

  struct Stats {
    std::uint64_t received = 0;   // datagrams read
    std::uint64_t answered = 0;   // sensor replies sent
    std::uint64_t malformed = 0;  // bad magic, version, length or fields
    std::uint64_t foreign = 0;    // well-formed, for an address the world does not have
    std::uint64_t dropped = 0;    // lost on purpose by the loss option
  };
  Stats stats() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace sim
