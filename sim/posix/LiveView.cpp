// The live view served by cpp-httplib. Debian ships that library built for this
// system only, so this body is POSIX's; a Windows arena-sim has LiveViewAbsent.cpp.
#include "LiveView.h"

#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "LivePage.h"
#include "LiveSnapshot.h"

namespace sim {

namespace {

// Enough for a few pages open at once: a browser keeps its connection to one thread
// for a handful of polls.
constexpr std::size_t kServerThreads = 4;
// How long a kept-alive connection waits for the page's next poll [s]; the page
// polls every 50 ms, and an idle connection must not hold a thread, or the exit, long.
constexpr time_t kKeepAliveS = 1;

// Blocks the stop signals in the calling thread until destroyed. Threads started
// meanwhile inherit the mask, so SIGINT and SIGTERM land on the loop's thread and
// end its wait at once instead of landing on a server thread.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Sends the body as it is. The library compresses a body given whole with brotli at
// its highest quality whenever the browser accepts that, about 30 ms of CPU for the
// state of 100 robots, twenty times a second; a body given by a provider of known
// length it sends unchanged.
void sendUncompressed(httplib::Response& response, std::string body, const char* contentType) {
  const auto text = std::make_shared<const std::string>(std::move(body));
  response.set_content_provider(text->size(), contentType,
                                [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(text->data() + offset, length);
                                });
}

}  // namespace

struct LiveView::Server {
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> listenEnded{false};
  std::uint16_t port = 0;
  std::string arena;  // arenaJson, fixed once serving
  std::mutex mutex;   // guards latest
  LiveSnapshot latest;
};

LiveView::LiveView() = default;

LiveView::~LiveView() {
  if (!server_) return;
  server_->http.stop();
  if (server_->thread.joinable()) server_->thread.join();
}

bool LiveView::built() { return true; }

bool LiveView::open(std::uint16_t port, const ArenaGeometry& geometry, std::string* error, bool* portInUse) {
  auto server = std::make_unique<Server>();
  Server& s = *server;
  s.arena = arenaJson(geometry);
  // SO_REUSEADDR as for the tracking port. The library's default adds SO_REUSEPORT,
  // which would let a second simulator bind the same port and share its visitors.
  s.http.set_socket_options([](socket_t fd) {
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.http.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  s.http.set_keep_alive_timeout(kKeepAliveS);
  s.http.Get("/", [](const httplib::Request&, httplib::Response& response) {
    sendUncompressed(response, kLivePageHtml, "text/html; charset=utf-8");
  });
  s.http.Get("/arena.json", [&s](const httplib::Request&, httplib::Response& response) {
    sendUncompressed(response, s.arena, "application/json");
  });
  s.http.Get("/state.json", [&s](const httplib::Request&, httplib::Response& response) {
    LiveSnapshot copy;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      copy = s.latest;
    }
    response.set_header("Cache-Control", "no-store");
    sendUncompressed(response, snapshotJson(copy), "application/json");
  });

  const std::string name = "live view port " + std::to_string(port);
  errno = 0;
  // bind_to_any_port returns the port the system chose, or -1.
  const int bound = port == 0 ? s.http.bind_to_any_port("127.0.0.1")
                              : (s.http.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    // The library closes the socket after a failed bind, which leaves errno as bind() set it.
    const int e = errno;
    *portInUse = e == EADDRINUSE;
    *error = *portInUse ? name + " (127.0.0.1) is already in use"
                        : "cannot listen on the " + name + (e != 0 ? std::string(": ") + std::strerror(e) : "");
    return false;
  }
  s.port = static_cast<std::uint16_t>(bound);
  {
    StopSignalsBlocked blocked;
    s.thread = std::thread([&s] {
      s.http.listen_after_bind();
      s.listenEnded = true;
    });
  }
  // The library's stop() does nothing before its loop runs, so a run that ends at
  // once (a file it cannot write) would wait for ever for this thread to end.
  while (!s.http.is_running() && !s.listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_ = std::move(server);
  if (server_->listenEnded) {
    *error = "cannot listen on the " + name;
    *portInUse = false;
    server_->thread.join();
    server_.reset();
    return false;
  }
  return true;
}

bool LiveView::serving() const { return server_ != nullptr; }
std::uint16_t LiveView::port() const { return server_ ? server_->port : 0; }

void LiveView::publish(const ArenaSession& session) {
  if (!server_) return;
  LiveSnapshot snapshot = takeSnapshot(session);
  std::lock_guard<std::mutex> lock(server_->mutex);
  server_->latest = std::move(snapshot);
}

}  // namespace sim
