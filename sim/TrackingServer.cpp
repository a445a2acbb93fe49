// The tracking server's bookkeeping: the per-client send queues and read allowances.
// Listening, accepting and the single transfers (ClientSocketIo.h) are in posix/ and
// win/.
#include "TrackingServer.h"

#include <algorithm>

#include "ClientSocketIo.h"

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

void TrackingServer::flush(Client& c) {
  while (c.sent < c.queued.size()) {
    std::size_t n = 0;
    const SocketTransfer t = sendSome(c.fd, c.queued.data() + c.sent, c.queued.size() - c.sent, &n);
    if (t == SocketTransfer::wouldBlock) return;
    if (t == SocketTransfer::ended) {
      c.closed = true;
      return;
    }
    c.sent += n;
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
      std::size_t n = 0;
      const SocketTransfer t = receiveSome(c.fd, sink, want, &n);
      if (t != SocketTransfer::moved) {
        if (t == SocketTransfer::ended) c.closed = true;
        break;
      }
      c.readThisFrame += n;
    }
  }
  if (hangup) c.closed = true;
  if (!c.closed && writable) flush(c);
}

void TrackingServer::removeClosed() {
  for (Client& c : clients_) {
    if (c.closed && c.fd != kNoSocket) {
      closeClientSocket(c.fd);
      c.fd = kNoSocket;
    }
  }
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.closed; }),
                 clients_.end());
}

}  // namespace sim
