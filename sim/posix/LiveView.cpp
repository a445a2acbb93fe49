// The live view over the shared view server, which holds up under slow and idle
// clients (ViewServer.h). Built where that server is (POSIX); a Windows arena-sim
// has LiveViewAbsent.cpp.
#include "LiveView.h"

#include <mutex>

#include "LivePage.h"
#include "LiveSnapshot.h"
#include "ViewServer.h"

namespace sim {

struct LiveView::Server {
  std::string arena;  // arenaJson, fixed once serving
  std::mutex mutex;   // guards latest
  LiveSnapshot latest;
  // Last, so it stops (and its threads end) before what its routes read goes.
  ViewServer http;
};

LiveView::LiveView() = default;

LiveView::~LiveView() = default;

bool LiveView::built() { return ViewServer::built(); }

bool LiveView::open(std::uint16_t port, const ArenaGeometry& geometry, std::string* error, bool* portInUse) {
  auto server = std::make_unique<Server>();
  Server& s = *server;
  s.arena = arenaJson(geometry);
  s.http.route("/", "text/html; charset=utf-8", [] { return std::string(kLivePageHtml); });
  s.http.route("/arena.json", "application/json", [&s] { return s.arena; });
  s.http.route("/state.json", "application/json", [&s] {
    LiveSnapshot copy;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      copy = s.latest;
    }
    return snapshotJson(copy);
  });
  if (!s.http.open("live view", "127.0.0.1", port, error, portInUse)) return false;
  server_ = std::move(server);
  return true;
}

bool LiveView::serving() const { return server_ != nullptr; }
std::uint16_t LiveView::port() const { return server_ ? server_->http.port() : 0; }

void LiveView::publish(const ArenaSession& session) {
  if (!server_) return;
  LiveSnapshot snapshot = takeSnapshot(session);
  std::lock_guard<std::mutex> lock(server_->mutex);
  server_->latest = std::move(snapshot);
}

}  // namespace sim
