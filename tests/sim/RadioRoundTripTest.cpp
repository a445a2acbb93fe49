// A real round trip: the simulated radio library, the radio endpoint and the arena
// model, over loopback UDP. The simulator side runs its own poll loop on a thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ArenaSession.h"
#include "MonotonicClock.h"
#include "RadioEndpoint.h"
#include "RadioTestSupport.h"
#include "RobotRadio.h"

namespace sim {
namespace {

TEST(RadioRoundTrip, WheelCommandsMoveTheRobotAndSensorsComeBack) {
  ArenaOptions o;
  o.start = StartPose{40, 250, 180.0};  // facing the left wall, 30 px = 6.75 cm from it
  ArenaSession session(o);
  RadioEndpointOptions options;
  options.port = radio_test::unusedUdpPort();
  // The simulator's side: applies commands as they arrive and advances the model in
  // real time; the model is read by the test only after the thread has ended.
  const std::int64_t startNs = sim_radio::monotonicNowNs();
  radio_test::EndpointThread simulator(session.model(), options, [&session, startNs] {
    session.advanceTo(static_cast<double>(sim_radio::monotonicNowNs() - startNs) * 1e-9);
  });
  ASSERT_TRUE(simulator.opened()) << simulator.error();
  radio_test::useRadioPort(options.port);

  int address = 3456;
  // The commands are given before the link starts (setters only store), so the
  // first datagram carries both wheels: given after the start, a cycle between the
  // two wheel setters could send one wheel alone and turn the robot a little, which
  // a slow build (ThreadSanitizer) makes likely.
  turnOnBackIR(address);
  setLeftSpeed(address, 50);
  setRightSpeed(address, 50);
  setRed(address, 30);
  ASSERT_EQ(startCommunication(&address, 1), 0);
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
  radio_test::forgetRadioPort();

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
