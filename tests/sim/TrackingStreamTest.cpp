// The tracking stream over a real TCP connection, read back with the project's own
// NMEA reader.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArenaSession.h"
#include "CommunicationNMEAInterface.h"
#include "TrackingServer.h"

namespace sim {
namespace {

struct Line {
  std::string command;
  std::vector<std::string> parameters;
};

class Reader : public CommunicationNMEAInterface {
 public:
  std::vector<Line> valid;
  int withoutChecksum = 0;
  int checksumErrors = 0;
  std::string strayBytes;  // between lines: only the CR LF after each checksum expected

  void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) override {
    if (!withchecksum) ++withoutChecksum;
    valid.push_back({m->mCommand, m->mParameters});
  }
  void OnNMEAProcessMessageChecksumError(CommunicationMessage*) override { ++checksumErrors; }
  void OnNMEAProcessUnrecognizedChar(char c) override { strayBytes.push_back(c); }
  void OnNMEASend(const std::string&) override {}
};

int connectTo(std::uint16_t port, int receiveBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads until `count` STEP_STOP lines arrived or 2 s passed.
void readFrames(int fd, Reader& reader, int count) {
  int stops = 0;
  for (int waited = 0; waited < 2000 && stops < count; waited += 10) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[300];  // the controller's receive size
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    reader.NMEAProcessData(buf, static_cast<int>(n));
    stops = 0;
    for (const Line& l : reader.valid) stops += l.command == "STEP_STOP";
  }
}

TEST(TrackingStream, ClientsReceiveWellFormedFramesWithValidChecksums) {
  TrackingServer server;
  std::string error;
  ASSERT_TRUE(server.listen(0, &error)) << error;
  const int a = connectTo(server.port());
  const int b = connectTo(server.port());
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
    Reader reader;
    readFrames(fd, reader, 3);
    EXPECT_EQ(reader.withoutChecksum, 0);
    EXPECT_EQ(reader.checksumErrors, 0);
    ASSERT_EQ(reader.valid.size(), 3u * 5u);
    std::string lineEnds;
    for (int i = 0; i < 15; ++i) lineEnds += "\r\n";
    EXPECT_EQ(reader.strayBytes, lineEnds);
    const Line* frame = &reader.valid[5];  // the second frame
    EXPECT_EQ(frame[0].command, "STEP_START");
    EXPECT_TRUE(frame[0].parameters.empty());
    EXPECT_EQ(frame[1].command, "FRAMENUMBER");
    EXPECT_EQ(frame[1].parameters, std::vector<std::string>{"2"});
    EXPECT_EQ(frame[2].command, "PARTICLE");
    EXPECT_EQ(frame[2].parameters, (std::vector<std::string>{"0", "310.00", "250.00"}));
    EXPECT_EQ(frame[3].command, "PARTICLE");
    EXPECT_EQ(frame[3].parameters[0], "1");
    EXPECT_EQ(frame[4].command, "STEP_STOP");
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
  const int slow = connectTo(server.port(), 4096);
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
  Reader reader;
  char buf[4096];
  for (int i = 0; i < 200; ++i) {
    pollfd p{slow, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) break;
    const ssize_t n = recv(slow, buf, sizeof buf, 0);
    if (n <= 0) break;
    reader.NMEAProcessData(buf, static_cast<int>(n));
  }
  EXPECT_GT(reader.valid.size(), 100u);
  EXPECT_EQ(reader.checksumErrors, 0);
  EXPECT_EQ(reader.withoutChecksum, 0);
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
