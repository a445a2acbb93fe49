// The live view: an HTTP server on 127.0.0.1 that serves the page in web/live.html
// and the run's state as JSON, from threads of its own. The arena loop's thread
// publishes a snapshot at each frame; the server's threads read only that copy,
// under a mutex, and never the model.
//
//   GET /            the page
//   GET /arena.json  the arena's fixed facts (arenaJson)
//   GET /state.json  the latest snapshot (snapshotJson)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ArenaConfig.h"
#include "ArenaSession.h"

namespace sim {

class LiveView {
 public:
  LiveView();
  ~LiveView();  // stops the server and joins its threads
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Whether this arena-sim was built with the live view (see sim/CMakeLists.txt).
  static bool built();

  // Listens on 127.0.0.1:port (0 lets the system choose) and starts serving. False
  // with a message naming the port; *portInUse tells a taken port from other failures.
  bool open(std::uint16_t port, const ArenaGeometry& geometry, std::string* error, bool* portInUse);
  bool serving() const;
  std::uint16_t port() const;

  // Copies the session's latest frame for the page; nothing when not serving.
  void publish(const ArenaSession& session);

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace sim
