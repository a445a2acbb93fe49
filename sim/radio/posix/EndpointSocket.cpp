/*
 * A non-blocking loopback UDP socket: bind opens it, receive hands out one datagram with its
 * sender, and sendTo answers that sender. Before a successful bind, receive and sendTo just report
 * failure.
 */
#include "EndpointSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

EndpointSocket::~EndpointSocket() {
  if (fd_ >= 0) ::close(fd_);
}

// The new socket stays in a local until it is bound, so a failed call leaves an earlier socket and
// its port in use.
bool EndpointSocket::bind(std::uint16_t port, std::string* error) {
  const std::string name = "radio port " + std::to_string(port);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = name + ": " + std::strerror(errno);
    return false;
  }
  // No SO_REUSEADDR: on UDP it would let two simulators share the port silently.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    // Saved at once, since building the message or closing the socket may change errno.
    const int e = errno;
    if (error) *error = e == EADDRINUSE ? name + " is already in use" : name + ": " + std::strerror(e);
    ::close(fd);
    return false;
  }
  // Reads the port back because a request for port 0 leaves the choice to the kernel.
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
    boundPort_ = ntohs(local.sin_port);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

long EndpointSocket::receive(std::uint8_t* buffer, std::size_t capacity, DatagramPeer* from) {
  if (fd_ < 0) return -1;
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // MSG_TRUNC: the kernel reports the datagram's full size even when cut.
    ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&peer), &length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (from) {
      from->address = ntohl(peer.sin_addr.s_addr);
      from->port = ntohs(peer.sin_port);
    }
    // A 100-byte datagram read into a 64-byte buffer returns 100 with only 64 bytes stored, so
    // callers must compare the result with capacity before using the data. An empty datagram
    // returns 0, not -1.
    return static_cast<long>(n);
  }
}

// Only an interrupted send is retried. If the socket cannot take the datagram now, the result is
// false and nothing is queued for later.
bool EndpointSocket::sendTo(const DatagramPeer& to, const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) return false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(to.port);
  peer.sin_addr.s_addr = htonl(to.address);
  for (;;) {
    ssize_t n = ::sendto(fd_, data, size, MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(size);
  }
}

}  // namespace sim
