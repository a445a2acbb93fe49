// The base station's datagram socket: UDP, connected to arena-sim's radio port on
// the IPv4 loopback, non-blocking. Connected, so the kernel passes up only replies
// from that port; the price is that an earlier "port unreachable" surfaces as an
// error on a later call, which send and receive absorb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim_radio {

class RadioSocket {
 public:
  RadioSocket() = default;
  ~RadioSocket();
  RadioSocket(const RadioSocket&) = delete;
  RadioSocket& operator=(const RadioSocket&) = delete;

  // Opens and connects to 127.0.0.1:port. False with a message on failure.
  bool open(std::uint16_t port, std::string* error);
  void close();
  bool isOpen() const { return fd_ != kClosed; }

  // True when the datagram was handed to the kernel, whether or not anyone listens.
  bool send(const std::uint8_t* data, std::size_t size);
  // One waiting datagram into `buffer`: its size (which may exceed `capacity` when it
  // was cut), or -1 when none is waiting.
  long receive(std::uint8_t* buffer, std::size_t capacity);

 private:
#ifdef _WIN32
  // A Winsock SOCKET is an unsigned, pointer-sized handle, not a small int; the
  // closed value is its INVALID_SOCKET.
  using Handle = std::uintptr_t;
  static constexpr Handle kClosed = ~Handle{0};
#else
  using Handle = int;
  static constexpr Handle kClosed = -1;
#endif
  Handle fd_ = kClosed;
};

}  // namespace sim_radio
