// The view server's answers, byte for byte where they matter: a route's body, the
// refusals (an unknown or climbing path, another method, a head too long, no HTTP
// request at all), and a stream's events.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../sim/LoopbackTcp.h"
#include "ViewServer.h"

namespace {

// Sends request and reads until the server closes the connection.
std::string exchange(std::uint16_t port, const std::string& request, std::size_t atMost = 1 << 20) {
  const int fd = connectLoopbackTcp(port);
  if (fd < 0) return "(no connection)";
  timeval wait{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; answer.size() < atMost && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer;
}

class ViewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ViewServer::built()) GTEST_SKIP() << "this build has no view server";
    server_.route("/state.json", "application/json", [] { return std::string("{\"frame\":7}"); });
    server_.stream("/events", 10, [this](std::uint64_t* seen, std::string* text) {
      if (*seen >= 3) return false;
      *text = "event " + std::to_string(++*seen);
      return true;
    });
    std::string error;
    bool inUse = false;
    ASSERT_TRUE(server_.open("test view", "127.0.0.1", 0, &error, &inUse)) << error;
  }
  ViewServer server_;
};

TEST_F(ViewServerTest, AnswersItsRoutesAndRefusesTheRest) {
  const struct {
    std::string request;
    std::string answer;  // its start
  } rows[] = {
      {"GET /state.json HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 11\r\n"
       "Content-Type: application/json\r\n\r\n{\"frame\":7}"},
      {"GET /state.json?t=5 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
      {"HEAD /state.json HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
      {"GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
      {"GET /../state.json HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
      {"POST /state.json HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
      {"DELETE / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
      {"hello\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET / HTTP/1.1\r\nX: " + std::string(16384, 'y') + "\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET / HTTP/1.1\r\nX: " + std::string(16384, 'y'),
       "HTTP/1.1 400 Bad Request\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.request.substr(0, 40));
    const std::string answer = exchange(server_.port(), row.request);
    EXPECT_EQ(answer.rfind(row.answer, 0), 0u) << answer.substr(0, 200);
  }
  EXPECT_EQ(exchange(server_.port(), "HEAD /state.json HTTP/1.1\r\n\r\n").find("{\"frame\""), std::string::npos);
}

TEST_F(ViewServerTest, AStreamSendsEachNewTextAsAnEvent) {
  const std::string expected =
      "HTTP/1.1 200 OK\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Type: text/event-stream\r\n\r\n"
      "data: event 1\n\ndata: event 2\n\ndata: event 3\n\n";
  EXPECT_EQ(exchange(server_.port(), "GET /events HTTP/1.1\r\n\r\n", expected.size()), expected);
}

// A client that keeps trickling its request would hold a stop that waits for its
// connection: the stop ends it (a fault hangs here until the test's timeout).
TEST(ViewServerStop, EndsAConnectionStillTricklingItsRequest) {
  if (!ViewServer::built()) GTEST_SKIP() << "this build has no view server";
  auto server = std::make_unique<ViewServer>();
  server->route("/", "text/plain", [] { return std::string("x"); });
  std::string error;
  bool inUse = false;
  ASSERT_TRUE(server->open("test view", "127.0.0.1", 0, &error, &inUse)) << error;
  const int fd = connectLoopbackTcp(server->port());
  ASSERT_GE(fd, 0);
  std::atomic<bool> stopped{false};
  std::thread trickle([&] {
    const std::string head = "GET / HTTP/1.1\r\nX: ";
    for (std::size_t i = 0; !stopped; ++i) {
      const char c = i < head.size() ? head[i] : 'y';
      send(fd, &c, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.reset();
  stopped = true;
  trickle.join();
  char byte;
  EXPECT_LE(recv(fd, &byte, 1, 0), 0);  // closed, not answered
  close(fd);
}

}  // namespace
