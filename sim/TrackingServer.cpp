// The tracking server's bookkeeping that does not touch a socket: the per-client
// send queues and read allowances. The socket calls are in posix/ and win/.
#include "TrackingServer.h"

namespace sim {

void TrackingServer::broadcast(const std::string& bytes) {
  for (Client& c : clients_) {
    if (c.closed) continue;
    if (c.sent > 0) {
      c.queued.erase(0, c.sent);
      c.sent = 0;
    }
    if (c.queued.size() + bytes.size() > kMaxQueuedBytes) {
      ++slowDrops_;
      continue;
    }
    c.queued += bytes;
    flush(c);
  }
}

void TrackingServer::renewReadAllowances() {
  for (Client& c : clients_) c.readThisFrame = 0;
}

}  // namespace sim
