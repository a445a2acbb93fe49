// The tracking stream over a real TCP connection, read back with the tests' own line
// checker (StreamLines.h), not with the program's reader.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArenaSession.h"
#include "LoopbackTcp.h"
#include "StreamLines.h"
#include "TrackingServer.h"

namespace sim {
namespace {

// Reads until `count` STEP_STOP lines arrived or 2 s passed.
void readFrames(int fd, stream_lines::Lines& lines, int count) {
  for (int waited = 0; waited < 2000 && lines.count("STEP_STOP") < count; waited += 10) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[300];  // the controller's receive size
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    lines.take(buf, static_cast<std::size_t>(n));
  }
}

// The checker itself must refuse what a broken encoder could write, or the stream
// tests below would prove nothing.
TEST(StreamLines, AcceptsOnlyLinesFramedAndSummedExactly) {
  using Fields = std::vector<std::string>;
  struct Row {
    const char* line;
    Fields fields;  // empty: refused
  } rows[] = {
      {"$STEP_START*0D\r", {"STEP_START"}},
      {"$PARTICLE,0,310.00,250.00*0D\r", {"PARTICLE", "0", "310.00", "250.00"}},
      {"$STEP_START*0C\r", {}},             // wrong checksum
      {"$STEP_START*0d\r", {}},             // lower-case hex digit
      {"$PARTICLE,0,310.00,250.01*0D\r", {}},  // a field changed under the checksum
      {"$STEP_START\r", {}},                // no checksum
      {"$STEP_START*0D", {}},               // LF without CR
      {"x$STEP_START*0D\r", {}},            // a stray byte before the line
      {"$STEP_$START*0D\r", {}},            // a second "$" inside
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(stream_lines::checkedFields(row.line), row.fields);
  }
  stream_lines::Lines lines;
  const std::string bytes = "$STEP_START*0D\r\n$STEP_STOP*55\r\n$STEP_ST";
  lines.take(bytes.data(), bytes.size());
  EXPECT_EQ(lines.good, (std::vector<Fields>{{"STEP_START"}, {"STEP_STOP"}}));
  EXPECT_EQ(lines.bad, 0);
  EXPECT_EQ(lines.pending, "$STEP_ST");
}

TEST(TrackingStream, ClientsReceiveWellFormedFramesWithValidChecksums) {
  TrackingServer server;
  std::string error;
  ASSERT_TRUE(server.listen(0, &error)) << error;
  const int a = connectLoopbackTcp(server.port());
  const int b = connectLoopbackTcp(server.port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  server.acceptPending();
  ASSERT_EQ(server.clientCount(), 2u);

  ArenaOptions o;
  o.robots = 2;
  ArenaSession session(o);
  RobotCommands lit;
  lit.backIR = true;
  session.model().applyCommands(3456, lit);
  session.model().applyCommands(3457, lit);
  for (int f = 0; f < 3; ++f) {
    std::string lines;
    ASSERT_TRUE(session.frame(&lines, nullptr));
    server.broadcast(lines);
  }
  for (int fd : {a, b}) {
    stream_lines::Lines lines;
    readFrames(fd, lines, 3);
    // Every line has its checksum, every checksum holds, and nothing but CR LF
    // stands between the lines.
    EXPECT_EQ(lines.bad, 0);
    EXPECT_EQ(lines.pending, "");
    ASSERT_EQ(lines.good.size(), 3u * 5u);
    using Fields = std::vector<std::string>;
    const Fields* frame = &lines.good[5];  // the second frame
    EXPECT_EQ(frame[0], Fields{"STEP_START"});
    EXPECT_EQ(frame[1], (Fields{"FRAMENUMBER", "2"}));
    EXPECT_EQ(frame[2], (Fields{"PARTICLE", "0", "310.00", "250.00"}));
    ASSERT_EQ(frame[3].size(), 4u);
    EXPECT_EQ(frame[3][0], "PARTICLE");
    EXPECT_EQ(frame[3][1], "1");
    EXPECT_EQ(frame[4], Fields{"STEP_STOP"});
  }
  close(b);
  // The server notices the hang-up when it polls the client.
  for (int waited = 0; waited < 2000 && server.clientCount() > 1; waited += 10) {
    for (std::size_t i = 0; i < server.clientCount(); ++i) {
      pollfd p{server.clientFd(i), POLLIN, 0};
      if (poll(&p, 1, 10) > 0) server.serviceClient(i, (p.revents & POLLIN) != 0, false, (p.revents & POLLHUP) != 0);
    }
    server.removeClosed();
  }
  EXPECT_EQ(server.clientCount(), 1u);
  close(a);
}

TEST(TrackingStream, ASlowClientLosesWholeFramesWithoutBlockingTheServer) {
  TrackingServer server;
  std::string error;
  ASSERT_TRUE(server.listen(0, &error)) << error;
  const int slow = connectLoopbackTcp(server.port(), 4096);
  ASSERT_GE(slow, 0);
  server.acceptPending();
  ArenaSession session{ArenaOptions{}};
  RobotCommands lit;
  lit.backIR = true;
  session.model().applyCommands(3456, lit);
  // Far more than the socket buffers and the queue hold; the client reads nothing.
  for (int f = 0; f < 100000; ++f) {
    std::string lines;
    session.frame(&lines, nullptr);
    server.broadcast(lines);
  }
  EXPECT_GT(server.framesDroppedForSlowClients(), 0u);
  // What the client then reads is whole frames: every line checks out.
  stream_lines::Lines lines;
  char buf[4096];
  for (int i = 0; i < 200; ++i) {
    pollfd p{slow, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) break;
    const ssize_t n = recv(slow, buf, sizeof buf, 0);
    if (n <= 0) break;
    lines.take(buf, static_cast<std::size_t>(n));
  }
  EXPECT_GT(lines.good.size(), 100u);
  EXPECT_EQ(lines.bad, 0);
  close(slow);
}

TEST(TrackingStream, APortInUseIsAClearError) {
  TrackingServer first;
  std::string error;
  ASSERT_TRUE(first.listen(0, &error)) << error;
  TrackingServer second;
  EXPECT_FALSE(second.listen(first.port(), &error));
  EXPECT_EQ(error, "tracking port " + std::to_string(first.port()) + " (127.0.0.1) is already in use");
}

}  // namespace
}  // namespace sim
