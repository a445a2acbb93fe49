#include "TrackingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

TrackingServer::~TrackingServer() {
  for (Client& c : clients_) close(c.fd);
  if (listenFd_ >= 0) close(listenFd_);
}

bool TrackingServer::listen(std::uint16_t port, std::string* error) {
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
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    *error = e == EADDRINUSE ? name + " (127.0.0.1) is already in use"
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


void TrackingServer::flush(Client& c) {
  while (c.sent < c.queued.size()) {
    const ssize_t n = send(c.fd, c.queued.data() + c.sent, c.queued.size() - c.sent, MSG_NOSIGNAL);
    if (n > 0) {
      c.sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    c.closed = true;
    return;
  }
  c.queued.clear();
  c.sent = 0;
}


void TrackingServer::serviceClient(std::size_t i, bool readable, bool writable, bool hangup) {
  Client& c = clients_[i];
  if (c.closed) return;
  if (readable) {
    // Reading stops at the allowance, not only at an empty socket: a client that
    // writes faster than we read would otherwise never let this loop end.
    char sink[16 * 1024];
    while (c.readThisFrame < kMaxReadBytesPerFrame) {
      const std::size_t want = std::min(sizeof sink, kMaxReadBytesPerFrame - c.readThisFrame);
      const ssize_t n = recv(c.fd, sink, want, 0);
      if (n > 0) {
        c.readThisFrame += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) c.closed = true;  // orderly shutdown by the client
      else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.closed = true;
      break;
    }
  }
  if (hangup) c.closed = true;
  if (!c.closed && writable) flush(c);
}

void TrackingServer::removeClosed() {
  for (Client& c : clients_) {
    if (c.closed && c.fd >= 0) {
      close(c.fd);
      c.fd = -1;
    }
  }
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.closed; }),
                 clients_.end());
}

}  // namespace sim
