#include "TrackingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ClientSocketIo.h"

namespace sim {

TrackingServer::~TrackingServer() {
  for (Client& c : clients_) close(c.fd);
  if (listenFd_ >= 0) close(listenFd_);
}

bool TrackingServer::listen(std::uint16_t port, std::string* error, const std::string& address) {
  const std::string name = "tracking port " + std::to_string(port);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    *error = "cannot open the " + name + ": " + std::strerror(errno);
    return false;
  }
  const int yes = 1;
  // Lets a restarted simulator reuse the port while old connections linger in
  // TIME_WAIT; a live listener still makes bind() fail.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // A dotted-decimal IPv4 address (the command line checked it): 127.0.0.1 by default.
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    *error = e == EADDRINUSE ? name + " (" + address + ") is already in use"
                             : "cannot bind the " + name + ": " + std::strerror(e);
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  if (::listen(listenFd_, 16) != 0) {
    *error = "cannot listen on the " + name + ": " + std::strerror(errno);
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  return true;
}

void TrackingServer::acceptPending() {
  for (;;) {
    // Clients are non-blocking too: a slow reader must never stall the loop.
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: no more waiting; other errors: try at the next wake-up
    const int yes = 1;
    // Frames are small and must leave at once; Nagle would hold them back.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    Client c;
    c.fd = fd;
    clients_.push_back(std::move(c));
    ++accepted_;
  }
}


SocketTransfer sendSome(SocketHandle s, const char* data, std::size_t size, std::size_t* moved) {
  for (;;) {
    // MSG_NOSIGNAL: a vanished peer is an error here, not a SIGPIPE.
    const ssize_t n = send(s, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      *moved = static_cast<std::size_t>(n);
      return SocketTransfer::moved;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SocketTransfer::wouldBlock;
    return SocketTransfer::ended;
  }
}

SocketTransfer receiveSome(SocketHandle s, char* buffer, std::size_t size, std::size_t* moved) {
  const ssize_t n = recv(s, buffer, size, 0);
  if (n > 0) {
    *moved = static_cast<std::size_t>(n);
    return SocketTransfer::moved;
  }
  if (n == 0) return SocketTransfer::ended;  // orderly shutdown by the client
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return SocketTransfer::wouldBlock;
  return SocketTransfer::ended;
}

void closeClientSocket(SocketHandle s) { close(s); }

}  // namespace sim
