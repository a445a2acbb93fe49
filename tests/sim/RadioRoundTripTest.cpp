// A real round trip: the simulated radio library, the radio endpoint and the arena
// model, over loopback UDP. The simulator side runs its own poll loop on a thread.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ArenaSession.h"
#include "RadioEndpoint.h"
#include "RobotRadio.h"

namespace sim {
namespace {

std::uint16_t freeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// The simulator's side: applies commands as they arrive and advances the model in
// real time; the model is read by the test only after the thread has ended.
class SimulatorThread {
 public:
  SimulatorThread(ArenaSession& session, std::uint16_t port) : session_(session) {
    RadioEndpointOptions options;
    options.port = port;
    endpoint_ = new RadioEndpoint(session_.model(), options);
  }
  ~SimulatorThread() {
    stop();
    delete endpoint_;
  }
  bool open(std::string* error) { return endpoint_->open(error); }
  void start() {
    thread_ = std::thread([this] {
      const auto t0 = std::chrono::steady_clock::now();
      while (!stop_) {
        pollfd p{endpoint_->fd(), POLLIN, 0};
        if (poll(&p, 1, 5) > 0) endpoint_->handleReadable();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        session_.advanceTo(t);
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  ArenaSession& session_;
  RadioEndpoint* endpoint_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

TEST(RadioRoundTrip, WheelCommandsMoveTheRobotAndSensorsComeBack) {
  ArenaOptions o;
  o.start = StartPose{40, 250, 180.0};  // facing the left wall, 30 px = 6.75 cm from it
  ArenaSession session(o);
  const std::uint16_t port = freeUdpPort();
  SimulatorThread simulator(session, port);
  std::string error;
  ASSERT_TRUE(simulator.open(&error)) << error;
  simulator.start();
  setenv("ARENA_SIM_RADIO_PORT", std::to_string(port).c_str(), 1);

  int address = 3456;
  ASSERT_EQ(startCommunication(&address, 1), 0);
  turnOnBackIR(address);
  setLeftSpeed(address, 50);
  setRightSpeed(address, 50);
  setRed(address, 30);
  EXPECT_EQ(waitForUpdate(address, 100000), 0);

  // 12.5 cm/s reaches the wall in about 0.2 s; wait at most 3 s for the readings.
  unsigned int proximity[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 300 && proximity[0] <= 799; ++i) {
    waitForUpdate(address, 100000);
    getAllProximity(address, proximity);
    if (proximity[0] <= 799) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(proximity[0], 799u);
  EXPECT_GT(proximity[7], 799u);
  EXPECT_EQ(proximity[3], 0u);
  EXPECT_EQ(getBatteryPercent(address), 100);
  EXPECT_EQ(getOdomTheta(address), 0);  // drove straight since power-on

  setLeftSpeed(address, 0);
  setRightSpeed(address, 0);
  waitForUpdate(address, 100000);
  stopCommunication();
  simulator.stop();
  unsetenv("ARENA_SIM_RADIO_PORT");

  const SimRobot& robot = session.model().robots()[0];
  // It drove up to the wall: "close" reads within 0.88 cm = 3.9 px of the body's edge.
  EXPECT_LT(robot.xPx, session.model().robotRadiusPx() + 4.0);
  EXPECT_GE(robot.xPx, session.model().robotRadiusPx());
  EXPECT_TRUE(robot.commands.backIR);
  EXPECT_EQ(robot.commands.red, 30);
  EXPECT_EQ(robot.commands.left, 0);
}

}  // namespace
}  // namespace sim
