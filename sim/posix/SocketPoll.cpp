#include "SocketPoll.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sim {

struct SocketPoll::Impl {
  std::vector<pollfd> fds;
};

SocketPoll::SocketPoll() : impl_(std::make_unique<Impl>()) {}
SocketPoll::~SocketPoll() = default;

void SocketPoll::clear() { impl_->fds.clear(); }

void SocketPoll::add(SocketHandle socket, bool wantRead, bool wantWrite) {
  const short events = static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0));
  impl_->fds.push_back({socket, events, 0});
}

int SocketPoll::wait(int timeoutMs, std::string* error) {
  const int ready = poll(impl_->fds.data(), static_cast<nfds_t>(impl_->fds.size()), timeoutMs);
  if (ready >= 0) return ready;
  // A stop signal lands here; the loop looks at the stop request before waiting again.
  if (errno == EINTR) return 0;
  if (error) *error = std::string("poll failed: ") + std::strerror(errno);
  return -1;
}

bool SocketPoll::any(std::size_t i) const { return impl_->fds[i].revents != 0; }
bool SocketPoll::readable(std::size_t i) const { return (impl_->fds[i].revents & POLLIN) != 0; }
bool SocketPoll::writable(std::size_t i) const { return (impl_->fds[i].revents & POLLOUT) != 0; }
bool SocketPoll::hangup(std::size_t i) const {
  return (impl_->fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace sim
