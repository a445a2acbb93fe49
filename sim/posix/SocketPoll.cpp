/*
 * Wraps poll() behind a set that is refilled for each wait: clear, add the sockets, wait, then ask
 * about each one through the Entry that add returned. An Entry is just an index into the set, so
 * it means nothing after the next clear.
 */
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

SocketPoll::Entry SocketPoll::add(SocketHandle socket, bool wantRead, bool wantWrite) {
  const short events = static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0));
  // revents starts at 0, so an entry queried before a wait shows no event.
  impl_->fds.push_back({socket, events, 0});
  return Entry{impl_->fds.size() - 1};
}

// Returns the number of sockets with events, 0 on timeout or interruption, -1 on failure.
int SocketPoll::wait(int timeoutMs, std::string* error) {
  const int ready = poll(impl_->fds.data(), static_cast<nfds_t>(impl_->fds.size()), timeoutMs);
  if (ready >= 0) return ready;
  // A stop signal lands here; the loop looks at the stop request before waiting again.
  if (errno == EINTR) return 0;
  if (error) *error = std::string("poll failed: ") + std::strerror(errno);
  return -1;
}

bool SocketPoll::any(Entry e) const { return impl_->fds[e.index].revents != 0; }
bool SocketPoll::readable(Entry e) const { return (impl_->fds[e.index].revents & POLLIN) != 0; }
bool SocketPoll::writable(Entry e) const { return (impl_->fds[e.index].revents & POLLOUT) != 0; }
// poll() reports these conditions even for an entry added with neither read nor write wanted.
// Hang-up and readable can both hold while unread data remains.
bool SocketPoll::hangup(Entry e) const {
  return (impl_->fds[e.index].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace sim
