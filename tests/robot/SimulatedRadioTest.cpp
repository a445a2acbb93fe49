// The simulated radio library through its plain functions, against the real
// endpoint or a raw UDP socket standing in for arena-sim.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "RadioDatagram.h"
#include "RadioTestSupport.h"
#include "RobotRadio.h"
#include "SimulatedRadioStats.h"

using radio_test::Datagram;
using radio_test::eventually;
using radio_test::FakeWorld;
using radio_test::UdpPeer;

namespace {

constexpr int kRobot = 3456;

class SimulatedRadio : public ::testing::Test {
 protected:
  void TearDown() override { stopCommunication(); }
};

sim::RadioEndpointOptions endpointOn(std::uint16_t port) {
  sim::RadioEndpointOptions o;
  o.port = port;
  return o;
}

int elapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - since)
                              .count());
}

// Next command datagram the library sent to `peer`, decoded.
bool nextCommand(UdpPeer& peer, radio_link::CommandDatagram* out, Datagram* raw = nullptr) {
  Datagram d;
  if (!peer.receive(&d, 1000)) return false;
  if (raw) *raw = d;
  return radio_link::decodeCommand(d.bytes.data(), d.bytes.size(), out) ==
         radio_link::DecodeError::none;
}

std::atomic<int> signalsHandled{0};
extern "C" void countSignal(int) { signalsHandled.fetch_add(1); }

}  // namespace

TEST_F(SimulatedRadio, CommandsReachTheWorldAndSensorsComeBack) {
  FakeWorld world({kRobot});
  sim::RobotSensors sensors;
  for (unsigned i = 0; i < 8; ++i) sensors.proximity[i] = 100 * i + 1;
  sensors.batteryPercent = 87;
  sensors.odomThetaDeg = -45;
  world.setSensors(kRobot, sensors);
  radio_test::EndpointThread endpoint(world, endpointOn(0));
  ASSERT_TRUE(endpoint.opened()) << endpoint.error();
  radio_test::useRadioPort(endpoint.port());

  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);
  EXPECT_EQ(getBatteryPercent(kRobot), 0) << "no reply yet: battery unknown";

  const std::int64_t before = radio_test::monotonicNs();
  setLeftSpeed(kRobot, -20);
  setRightSpeed(kRobot, 20);
  const std::int64_t after = radio_test::monotonicNs();
  setRed(kRobot, 50);
  setGreen(kRobot, 3);
  setBlue(kRobot, 4);
  turnOnBackIR(kRobot);
  enableObstacleAvoidance(kRobot);
  EXPECT_EQ(waitForUpdate(kRobot, 100000), 0);

  ASSERT_TRUE(eventually([&] { return world.commands(kRobot).obstacleAvoidance; }));
  const sim::RobotCommands got = world.commands(kRobot);
  EXPECT_EQ(got.left, -20);
  EXPECT_EQ(got.right, 20);
  EXPECT_EQ(got.red, 50);
  EXPECT_EQ(got.green, 3);
  EXPECT_EQ(got.blue, 4);
  EXPECT_TRUE(got.backIR);
  // Stamped by the second wheel setter, on the clock the simulator uses.
  EXPECT_GE(got.wheelSetMonotonicNs, before);
  EXPECT_LE(got.wheelSetMonotonicNs, after);

  ASSERT_TRUE(eventually([] { return getBatteryPercent(kRobot) == 87; }));
  EXPECT_EQ(getOdomTheta(kRobot), -45);
  unsigned int proximity[8] = {};
  getAllProximity(kRobot, proximity);
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(proximity[i], 100 * i + 1) << i;

  disableObstacleAvoidance(kRobot);
  EXPECT_EQ(waitForUpdate(kRobot, 100000), 0);
  EXPECT_TRUE(eventually([&] { return !world.commands(kRobot).obstacleAvoidance; }));

  stopCommunication();
  const auto link = sim_radio::linkStats();
  EXPECT_GT(link.accepted, 0u);
  EXPECT_EQ(link.malformed, 0u);
  EXPECT_EQ(link.foreign, 0u);
  const auto served = endpoint.stopAndStats();
  EXPECT_EQ(served.malformed, 0u);
  EXPECT_EQ(served.foreign, 0u);
  EXPECT_GT(served.answered, 0u);
}

// Nobody listens: the datagrams still count as sent (they were handed over), the
// "port unreachable" errors that come back are absorbed, and once the simulator
// opens its port the same link carries commands and readings.
TEST_F(SimulatedRadio, RunsWithoutSimulatorAndRecoversWhenItAppears) {
  const std::uint16_t port = radio_test::unusedUdpPort();
  radio_test::useRadioPort(port);
  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);

  for (int i = 0; i < 10; ++i) {
    setLeftSpeed(kRobot, static_cast<signed char>(30 + i));
    const auto start = std::chrono::steady_clock::now();
    const int result = waitForUpdate(kRobot, 50000);
    EXPECT_EQ(result, 0) << "round " << i;
    EXPECT_LT(elapsedMs(start), 1000) << "round " << i;
  }
  unsigned int proximity[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  getAllProximity(kRobot, proximity);
  for (unsigned v : proximity) EXPECT_EQ(v, 0u);
  EXPECT_EQ(getBatteryPercent(kRobot), 0);
  EXPECT_EQ(getOdomTheta(kRobot), 0);
  EXPECT_EQ(sim_radio::linkStats().sendFailed, 0u);

  FakeWorld world({kRobot});
  sim::RobotSensors sensors;
  sensors.batteryPercent = 64;
  world.setSensors(kRobot, sensors);
  radio_test::EndpointThread endpoint(world, endpointOn(port));
  ASSERT_TRUE(endpoint.opened()) << endpoint.error();
  EXPECT_TRUE(eventually([&] { return world.commands(kRobot).left == 39; }));
  EXPECT_TRUE(eventually([] { return getBatteryPercent(kRobot) == 64; }));
}

// Right after a robot's datagram went out, its next one is a whole update cycle
// (8 ms) away, so a command given then cannot be sent within a 3 ms bound.
TEST_F(SimulatedRadio, WaitForUpdateGivesUpAtItsBound) {
  UdpPeer mute;  // takes the datagrams, never answers
  radio_test::useRadioPort(mute.port());
  int addresses[4] = {1, 2, 3, 50};
  ASSERT_EQ(startCommunication(addresses, 4), 0);

  constexpr int kWatched = 50;
  radio_link::CommandDatagram c;
  // Only a datagram with nothing queued behind it was sent just now.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(nextCommand(mute, &c));
    if (c.address == kWatched && !mute.pending()) break;
  }
  ASSERT_EQ(c.address, kWatched);
  setLeftSpeed(kWatched, 10);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitForUpdate(kWatched, 3000), 1);
  const int waited = elapsedMs(start);
  EXPECT_GE(waited, 2);
  EXPECT_LT(waited, 1000);

  // Given time, the command goes out in the next cycle.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitForUpdate(kWatched, 2000000), 0);
  EXPECT_LT(elapsedMs(start), 1000);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(nextCommand(mute, &c));
    if (c.address == kWatched) break;
  }
  EXPECT_EQ(c.left, 10);
}

TEST_F(SimulatedRadio, ServesTheListedRobotsInTurnAndSkipsPlaceholders) {
  UdpPeer mute;
  radio_test::useRadioPort(mute.port());
  setRed(7, 9);  // before start: stored, sent once 7 is served
  int first[] = {0, 7, 0};
  ASSERT_EQ(startCommunication(first, 3), 0);

  radio_link::CommandDatagram c;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(nextCommand(mute, &c));
    EXPECT_EQ(c.address, 7);
    EXPECT_EQ(c.red, 9);
  }

  int second[] = {8, 0, 9};
  setRobotAddresses(second, 3);
  EXPECT_EQ(waitForUpdate(7, 100000), 1) << "7 is no longer served";
  do {
    ASSERT_TRUE(nextCommand(mute, &c));
  } while (c.address == 7);  // still queued from before the change
  int previous = c.address;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(nextCommand(mute, &c));
    EXPECT_EQ(c.address, previous == 8 ? 9 : 8) << "datagram " << i;
    previous = c.address;
  }
}

// More robots than one cycle carries: the radio's datagrams are shared round-robin,
// so every robot still gets its turn, in the order given, and none twice before all
// had one.
TEST_F(SimulatedRadio, ManyRobotsShareTheCyclesInTurn) {
  UdpPeer mute;
  radio_test::useRadioPort(mute.port());
  int addresses[10];
  for (int i = 0; i < 10; ++i) addresses[i] = 100 + i;
  ASSERT_EQ(startCommunication(addresses, 10), 0);

  radio_link::CommandDatagram c;
  ASSERT_TRUE(nextCommand(mute, &c));
  int previous = c.address;
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(nextCommand(mute, &c));
    EXPECT_EQ(c.address, previous == 109 ? 100 : previous + 1) << "datagram " << i;
    previous = c.address;
  }
}

TEST_F(SimulatedRadio, IgnoresAndCountsBadReplies) {
  UdpPeer sim;
  radio_test::useRadioPort(sim.port());
  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);
  radio_link::CommandDatagram c;
  Datagram raw;
  ASSERT_TRUE(nextCommand(sim, &c, &raw));

  radio_link::SensorDatagram reply;
  reply.address = kRobot;
  reply.batteryPercent = 11;  // what a refused reply must never leave behind
  const auto valid = radio_link::encodeSensors(reply);
  using Bytes = std::vector<std::uint8_t>;
  const Bytes good(valid.begin(), valid.end());
  Bytes wrongMagic = good, shortOne = good, longOne = good, badField = good;
  wrongMagic[0] = 'Q';
  shortOne.resize(30);
  longOne.resize(600, 0);
  badField[17] = 0x08;  // proximity 2048
  const auto asCommand = radio_link::encodeCommand(c);
  radio_link::SensorDatagram other = reply;
  other.address = 99;
  const auto foreign = radio_link::encodeSensors(other);
  for (const Bytes& b : {wrongMagic, shortOne, longOne, badField,
                         Bytes(asCommand.begin(), asCommand.end()),
                         Bytes(foreign.begin(), foreign.end())})
    sim.sendTo(raw.peerPort, b);
  ASSERT_TRUE(eventually([] { return sim_radio::linkStats().received >= 6; }));
  EXPECT_EQ(getBatteryPercent(kRobot), 0);
  EXPECT_EQ(sim_radio::linkStats().malformed, 5u);
  EXPECT_EQ(sim_radio::linkStats().foreign, 1u);

  reply.batteryPercent = 55;
  const auto fine = radio_link::encodeSensors(reply);
  sim.sendTo(raw.peerPort, fine.data(), fine.size());
  EXPECT_TRUE(eventually([] { return getBatteryPercent(kRobot) == 55; }));
  EXPECT_EQ(sim_radio::linkStats().accepted, 1u);
}

TEST_F(SimulatedRadio, StartAndStopAreSafeInAnyOrder) {
  EXPECT_EQ(stopCommunication(), 0);  // never started
  EXPECT_EQ(waitForUpdate(kRobot, 100000), 1) << "not running: nothing will be sent";

  radio_test::useRadioPort(0);
  int addresses[] = {kRobot};
  EXPECT_EQ(startCommunication(addresses, 1), 1) << "port 0 is no port";

  UdpPeer mute;
  radio_test::useRadioPort(mute.port());
  ASSERT_EQ(startCommunication(addresses, 1), 0);
  EXPECT_EQ(stopCommunication(), 0);
  EXPECT_EQ(stopCommunication(), 0);
  setLeftSpeed(kRobot, 5);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitForUpdate(kRobot, 100000), 1);
  EXPECT_LT(elapsedMs(start), 50) << "stopped link should not make the caller wait";

  ASSERT_EQ(startCommunication(addresses, 1), 0) << "restart after stop";
  EXPECT_EQ(waitForUpdate(kRobot, 100000), 0);
}

// The program counts on its own thread receiving SIGINT and SIGTERM, so that its
// waits end early. With the program's thread blocking a signal, a process-directed
// one must stay pending rather than run its handler on the library's thread.
TEST_F(SimulatedRadio, TheLibraryThreadLeavesSignalsToTheProgram) {
  UdpPeer mute;
  radio_test::useRadioPort(mute.port());
  struct sigaction counting {}, previous {};
  counting.sa_handler = countSignal;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &counting, &previous), 0);
  signalsHandled = 0;

  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);  // the thread exists from here on
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
  kill(getpid(), SIGUSR1);
  // The library's thread wakes at least every 8 ms; a handler there would run by then.
  EXPECT_FALSE(eventually([] { return signalsHandled.load() != 0; }, 50));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGUSR1), 1);
  stopCommunication();

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;  // discards the pending signal
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGUSR1, &ignore, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGUSR1, &previous, nullptr);
}
