// arena-sim's radio socket: UDP bound to 127.0.0.1:port, non-blocking, answering
// whoever sent the datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SocketHandle.h"

namespace sim {

// Where a datagram came from (IPv4, host byte order), so the reply can go back.
struct DatagramPeer {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

class EndpointSocket {
 public:
  EndpointSocket() = default;
  ~EndpointSocket();
  EndpointSocket(const EndpointSocket&) = delete;
  EndpointSocket& operator=(const EndpointSocket&) = delete;

  // Binds 127.0.0.1:port (0 = any free port). False with a message naming the port.
  bool bind(std::uint16_t port, std::string* error);
  SocketHandle fd() const { return fd_; }
  std::uint16_t boundPort() const { return boundPort_; }

  // One waiting datagram: its full size (may exceed `capacity` when cut), or -1 when
  // none is waiting.
  long receive(std::uint8_t* buffer, std::size_t capacity, DatagramPeer* from);
  bool sendTo(const DatagramPeer& to, const std::uint8_t* data, std::size_t size);

 private:
  SocketHandle fd_ = kNoSocket;
  std::uint16_t boundPort_ = 0;
};

}  // namespace sim
