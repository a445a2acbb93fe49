// A small HTTP server for a live view, on threads of its own (cpp-httplib), that
// stays up under clients that hold connections: slow ones that trickle their
// request a byte at a time and idle ones that send nothing. Each connection has a
// worker for at most about a second of silence (kReadTimeoutMs, and 1 s between
// kept-alive requests), the pool has a worker for each of kConnectionCap
// connections, and beyond that cap new connections wait in the kernel's backlog or
// are refused: the caller's own threads are never involved.
//
// Routes return their body at each request; they run on the server's threads.
// Built where cpp-httplib is (POSIX); elsewhere open() says the view is absent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ViewServer {
 public:
  // A silent client is cut after this long without a byte [ms]: a browser sends its
  // request at once, a client that trickles it does not keep a worker.
  static constexpr int kReadTimeoutMs = 800;
  // Connections served at once; each has its own worker thread.
  static constexpr int kConnectionCap = 160;

  ViewServer();
  ~ViewServer();  // stops serving and joins every thread
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  // Whether this build has the server at all.
  static bool built();

  // GET path answers with body() as contentType, sent uncompressed and not cached.
  // Call before open().
  void route(const std::string& path, const std::string& contentType, std::function<std::string()> body);

  // GET path answers with a stream of server-sent events (text/event-stream), one
  // "data: <text>" event whenever next(&seen, &text) gives a new text, asked every
  // periodMs on the connection's own worker until the client goes or the server
  // stops. seen starts at 0 for each connection; next updates it. A page that stays
  // open then costs one wake-up per period instead of a connection per poll.
  void stream(const std::string& path, int periodMs, std::function<bool(std::uint64_t* seen, std::string* text)> next);

  // Listens on address:port (0 lets the system choose) and starts serving. False
  // with a message naming the port ("<what> port N (address) is already in use");
  // *portInUse tells a taken port from other failures.
  bool open(const std::string& what, const std::string& address, std::uint16_t port, std::string* error,
            bool* portInUse);
  bool serving() const;
  std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
