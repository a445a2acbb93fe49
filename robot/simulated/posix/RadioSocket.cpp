#include "RadioSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim_radio {

RadioSocket::~RadioSocket() { close(); }

bool RadioSocket::open(std::uint16_t port, std::string* error) {
  close();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = std::string("radio socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    if (error)
      *error = "radio port " + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void RadioSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RadioSocket::send(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) return false;
  // ECONNREFUSED reports an earlier datagram that nobody received; this one has not
  // gone yet, so try once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNREFUSED) continue;
    return false;
  }
  return false;
}

long RadioSocket::receive(std::uint8_t* buffer, std::size_t capacity) {
  if (fd_ < 0) return -1;
  for (;;) {
    // MSG_TRUNC makes the kernel report the datagram's full size even when cut.
    ssize_t n = ::recv(fd_, buffer, capacity, MSG_TRUNC);
    if (n >= 0) return static_cast<long>(n);
    // A pending "port unreachable" is no datagram; look for the next one.
    if (errno == EINTR || errno == ECONNREFUSED) continue;
    return -1;
  }
}

}  // namespace sim_radio
