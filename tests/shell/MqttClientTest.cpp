// The MQTT client against a broker that only answers the connection, with every
// descriptor up to past FD_SETSIZE taken first: the client's socket is then one that
// select() cannot watch, and the client, which polls its socket itself, must still
// connect and send.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "MqttClient.h"

namespace {

// Generous bounds for a loaded machine; the test ends as soon as each is met.
const int kWaitMs = 20000;

// Reads from fd until what came holds `text` or kWaitMs passed.
bool readUntil(int fd, const std::string& text, std::string* got) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (got->find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char bytes[512];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    got->append(bytes, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(MqttClientTest, ConnectsAndSendsWithItsSocketAboveFdSetsize) {
  if (!MqttClient::built()) GTEST_SKIP() << "this build has no MQTT client";
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t wanted = FD_SETSIZE + 64;
  if (limit.rlim_max < wanted) GTEST_SKIP() << "the descriptor limit is below " << wanted;
  const rlim_t saved = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<int> filler;
  for (int fd = open("/dev/null", O_RDONLY); fd >= 0 && fd < FD_SETSIZE; fd = open("/dev/null", O_RDONLY)) {
    filler.push_back(fd);
  }

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, FD_SETSIZE);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

  MqttClient client;
  MqttSettings settings;
  settings.port = ntohs(address.sin_port);
  settings.clientId = "positioncontrol-test";
  std::string error;
  ASSERT_TRUE(client.start(settings, nullptr, &error)) << error;
  struct pollfd incoming = {listener, POLLIN, 0};
  ASSERT_EQ(poll(&incoming, 1, kWaitMs), 1) << "the client did not connect";
  const int broker = accept(listener, nullptr, nullptr);
  ASSERT_GE(broker, FD_SETSIZE);
  std::string got;
  ASSERT_TRUE(readUntil(broker, "positioncontrol-test", &got)) << "no CONNECT came";
  EXPECT_EQ(static_cast<unsigned char>(got[0]), 0x10);
  const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
  ASSERT_EQ(write(broker, connack, sizeof connack), static_cast<ssize_t>(sizeof connack));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!client.connected() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(client.connected());

  EXPECT_TRUE(client.publish(MqttMessage{"positioncontrol/test/status", "{\"state\":\"driving\"}", 0, false}));
  got.clear();
  EXPECT_TRUE(readUntil(broker, "{\"state\":\"driving\"}", &got)) << "the message did not come";
  EXPECT_NE(got.find("positioncontrol/test/status"), std::string::npos);

  close(broker);
  client.close(0);
  close(listener);
  for (int fd : filler) close(fd);
  limit.rlim_cur = saved;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
