#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "BlockedInWait.h"
#include "NetworkConnection.h"

namespace {

char kLoopback[] = "127.0.0.1";

// The program's input wait on the tracking connection alone: 1 when it is readable.
unsigned waitForTracking(int timeoutMs) { return input_wait::waitForInput(TrackingSocket(), false, timeoutMs); }

// A listening socket on an ephemeral loopback port, standing in for the tracking
// server. Every test is bounded by an alarm.
class LoopbackServer : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(20);
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(listenFd_, -1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    ASSERT_EQ(listen(listenFd_, 1), 0);
  }

  void TearDown() override {
    CloseTCPConnection();
    if (peerFd_ != -1) close(peerFd_);
    if (listenFd_ != -1) close(listenFd_);
    alarm(0);
  }

  // Opens the program's connection and accepts it on the server side.
  void connectClient(int portArgument) {
    ASSERT_EQ(OpenTCPConnection(portArgument, kLoopback), 0);
    peerFd_ = accept(listenFd_, nullptr, nullptr);
    ASSERT_NE(peerFd_, -1);
  }

  int listenFd_ = -1;
  int peerFd_ = -1;
  int port_ = 0;
};

TEST_F(LoopbackServer, ThousandBytesArriveInReceivesOfAtMost300) {
  connectClient(port_);
  std::string sent;
  for (int i = 0; i < 1000; ++i) sent.push_back(static_cast<char>('A' + i % 26));
  ASSERT_EQ(send(peerFd_, sent.data(), sent.size(), 0), 1000);

  std::string received;
  char buffer[2000];
  std::memset(buffer, '#', sizeof buffer);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
    if (waitForTracking(100) == 0) continue;
    const int n = ReceiveTCP(buffer);
    ASSERT_GE(n, 1) << "data was announced as readable";
    ASSERT_LE(n, 300);
    received.append(buffer, static_cast<size_t>(n));
    // A receive writes its bytes and nothing past them.
    ASSERT_EQ(std::string(buffer + 300, sizeof buffer - 300), std::string(sizeof buffer - 300, '#'));
  }
  EXPECT_EQ(received, sent);
  // Nothing waiting: the poll returns at once with -1.
  EXPECT_EQ(ReceiveTCP(buffer), -1);
  EXPECT_EQ(waitForTracking(10), 0);
}

TEST_F(LoopbackServer, ClosedPeerGivesZeroAtEveryLaterReceive) {
  // Only the low 16 bits of the port argument are the port.
  connectClient(port_ + 0x10000);
  close(peerFd_);
  peerFd_ = -1;
  EXPECT_EQ(waitForTracking(5000), 1);
  char buffer[300];
  EXPECT_EQ(ReceiveTCP(buffer), 0);
  EXPECT_EQ(ReceiveTCP(buffer), 0);
}

// A server that aborts (SO_LINGER 0 sends a reset) has closed the connection as
// surely as one that shuts it down: the receive must not report "nothing to read".
TEST_F(LoopbackServer, ResetByPeerCountsAsClosed) {
  connectClient(port_);
  linger abort{};
  abort.l_onoff = 1;
  abort.l_linger = 0;
  ASSERT_EQ(setsockopt(peerFd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  close(peerFd_);
  peerFd_ = -1;
  EXPECT_EQ(waitForTracking(5000), 1);
  char buffer[300];
  EXPECT_EQ(ReceiveTCP(buffer), 0);
}

// The wait knows nothing of the program's shutdown: a signal during it
// only ends the wait (0), so that the caller can decide whether to wait on.
TEST_F(LoopbackServer, ASignalEndsTheWaitAtOnce) {
  connectClient(port_);
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGUSR1, &quiet, nullptr);  // no SA_RESTART: poll sees EINTR
  const pthread_t waiter = pthread_self();
  const long waiterId = blocked_in_wait::currentThreadId();
  std::thread signaller([waiter, waiterId] {
    EXPECT_TRUE(blocked_in_wait::awaitBlockedInWait(waiterId));
    pthread_kill(waiter, SIGUSR1);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitForTracking(15000), 0);
  signaller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  signal(SIGUSR1, SIG_DFL);
}

TEST_F(LoopbackServer, SecondOpenClosesTheFirstConnection) {
  connectClient(port_);
  const int firstPeer = peerFd_;
  connectClient(port_);
  // The server sees the first connection end instead of it lingering unused.
  pollfd first{firstPeer, POLLIN, 0};
  ASSERT_EQ(poll(&first, 1, 5000), 1);
  char byte = 0;
  EXPECT_EQ(recv(firstPeer, &byte, 1, 0), 0);
  close(firstPeer);
  ASSERT_EQ(send(peerFd_, "x", 1, 0), 1);
  ASSERT_EQ(waitForTracking(5000), 1);
  char buffer[300];
  EXPECT_EQ(ReceiveTCP(buffer), 1);
}

TEST_F(LoopbackServer, FailedOpensGiveMinusOneAndReceivesStayEmpty) {
  struct Row {
    const char* name;
    bool stopListening;
    char* address;
  };
  char notAnAddress[] = "localhost:x";
  const Row rows[] = {
      {"nobody listening on the port", true, kLoopback},
      {"address not dotted-decimal", false, notAnAddress},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.stopListening) {
      close(listenFd_);
      listenFd_ = -1;
    }
    EXPECT_EQ(OpenTCPConnection(port_, r.address), -1);
    char buffer[300];
    EXPECT_EQ(ReceiveTCP(buffer), -1);
    EXPECT_EQ(waitForTracking(10), 0);
    CloseTCPConnection();
  }
}

// Descriptor numbers are reused at once, so a close without an open socket, or a
// second close, must not close whatever now holds the number.
TEST_F(LoopbackServer, CloseWithoutOpenSocketClosesNothing) {
  CloseTCPConnection();
  EXPECT_NE(fcntl(0, F_GETFD), -1);

  connectClient(port_);
  CloseTCPConnection();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  CloseTCPConnection();
  EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
  EXPECT_NE(fcntl(fds[1], F_GETFD), -1);
  char buffer[300];
  EXPECT_EQ(ReceiveTCP(buffer), -1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
