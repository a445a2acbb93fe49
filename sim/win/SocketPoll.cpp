#include "SocketPoll.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#include <timeapi.h>

#include <string>
#include <vector>

#include "WinsockErrorText.h"

namespace sim {

struct SocketPoll::Impl {
  std::vector<WSAPOLLFD> fds;
  bool fineTick = false;
};

// WSAPoll's timeout runs on the system timer tick, 15.6 ms by default: half a frame
// at 30 fps, so frames would leave up to a tick late and unevenly. A 1 ms tick for
// as long as the loop waits keeps them on time.
SocketPoll::SocketPoll() : impl_(std::make_unique<Impl>()) {
  impl_->fineTick = timeBeginPeriod(1) == TIMERR_NOERROR;
}

SocketPoll::~SocketPoll() {
  if (impl_->fineTick) timeEndPeriod(1);
}

void SocketPoll::clear() { impl_->fds.clear(); }

SocketPoll::Entry SocketPoll::add(SocketHandle socket, bool wantRead, bool wantWrite) {
  WSAPOLLFD entry{};
  entry.fd = static_cast<SOCKET>(socket);
  // WSAPoll refuses flags it does not know for a socket (POLLPRI among them), so
  // only the normal-data ones are asked for.
  entry.events = static_cast<SHORT>((wantRead ? POLLRDNORM : 0) | (wantWrite ? POLLWRNORM : 0));
  impl_->fds.push_back(entry);
  return Entry{impl_->fds.size() - 1};
}

int SocketPoll::wait(int timeoutMs, std::string* error) {
  // There are no signals to cut the wait short on Windows: the console handler sets
  // the stop request from its own thread, and the loop sees it when the wait ends,
  // within one frame.
  const int ready = WSAPoll(impl_->fds.data(), static_cast<ULONG>(impl_->fds.size()), timeoutMs);
  if (ready != SOCKET_ERROR) return ready;
  if (error) *error = "poll failed: " + sim_radio::winsockErrorText(WSAGetLastError());
  return -1;
}

bool SocketPoll::any(Entry e) const { return impl_->fds[e.index].revents != 0; }
bool SocketPoll::readable(Entry e) const { return (impl_->fds[e.index].revents & POLLRDNORM) != 0; }
bool SocketPoll::writable(Entry e) const { return (impl_->fds[e.index].revents & POLLWRNORM) != 0; }
bool SocketPoll::hangup(Entry e) const {
  return (impl_->fds[e.index].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace sim
