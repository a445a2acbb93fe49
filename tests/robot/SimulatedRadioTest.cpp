// The simulated radio library through its plain functions, against the real
// endpoint or a raw UDP socket standing in for arena-sim.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "MonotonicClock.h"
#include "RadioBaseStation.h"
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

// Next command datagram the library sent to `peer`, decoded.
bool nextCommand(UdpPeer& peer, radio_link::CommandDatagram* out, Datagram* raw = nullptr) {
  Datagram d;
  if (!peer.receive(&d, 1000)) return false;
  if (raw) *raw = d;
  return radio_link::decodeCommand(d.bytes.data(), d.bytes.size(), out) ==
         radio_link::DecodeError::none;
}

// The robot side's answer to a command datagram, echoing `sequence`.
std::vector<std::uint8_t> sensorReply(int address, std::uint32_t sequence,
                                      std::uint8_t batteryPercent = 50) {
  radio_link::SensorDatagram reply;
  reply.address = address;
  reply.sequence = sequence;
  reply.batteryPercent = batteryPercent;
  const auto bytes = radio_link::encodeSensors(reply);
  return {bytes.begin(), bytes.end()};
}

// Gives robot kRobot a new left wheel command and returns the first datagram that
// carries it, skipping those still queued from before.
bool commandAndCatch(UdpPeer& robot, signed char left, radio_link::CommandDatagram* c,
                     Datagram* raw) {
  setLeftSpeed(kRobot, left);
  for (int i = 0; i < 1000; ++i) {
    if (!nextCommand(robot, c, raw)) return false;
    if (c->address == kRobot && c->left == left) return true;
  }
  return false;
}

// A ceiling for a wait that must end at its bound (every bound below is 20 ms or
// more) or at once: a loaded machine never makes a wait that long, but a bound read
// in milliseconds instead of microseconds (20 s or more) or a wait for a reply that
// never comes does.
constexpr int kWrongWaitMs = 10000;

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

  const std::int64_t before = sim_radio::monotonicNowNs();
  setLeftSpeed(kRobot, -20);
  setRightSpeed(kRobot, 20);
  const std::int64_t after = sim_radio::monotonicNowNs();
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
  EXPECT_GT(link.acknowledged, 0u);
  EXPECT_EQ(link.malformed, 0u);
  EXPECT_EQ(link.foreign, 0u);
  const auto served = endpoint.stopAndStats();
  EXPECT_EQ(served.malformed, 0u);
  EXPECT_EQ(served.foreign, 0u);
  EXPECT_GT(served.answered, 0u);
}

// Nobody listens: the datagrams still count as sent (they were handed over), the
// "port unreachable" errors that come back are absorbed, nothing is acknowledged so
// every wait ends at its bound, and once the simulator opens its port the same link
// carries commands and readings and confirms them.
TEST_F(SimulatedRadio, RunsWithoutSimulatorAndRecoversWhenItAppears) {
  const std::uint16_t port = radio_test::unusedUdpPort();
  radio_test::useRadioPort(port);
  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);

  for (int i = 0; i < 10; ++i) {
    setLeftSpeed(kRobot, static_cast<signed char>(30 + i));
    const std::int64_t start = sim_radio::monotonicNowNs();
    const int result = waitForUpdate(kRobot, 20000);
    EXPECT_EQ(result, 1) << "round " << i << ": nobody acknowledged";
    EXPECT_LT(radio_test::msSince(start), kWrongWaitMs) << "round " << i;
  }
  EXPECT_GE(sim_radio::linkStats().sent, 10u);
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
  EXPECT_EQ(waitForUpdate(kRobot, 1000000), 0);
}

// A robot that answers late: the wait ends at its bound, unconfirmed, and the reply
// that comes after it still confirms the command.
TEST_F(SimulatedRadio, WaitForUpdateGivesUpAtItsBound) {
  UdpPeer robot;  // answers by hand, only once the first wait is over
  radio_test::useRadioPort(robot.port());
  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);

  radio_link::CommandDatagram c;
  Datagram raw;
  ASSERT_TRUE(commandAndCatch(robot, 10, &c, &raw));
  const std::int64_t start = sim_radio::monotonicNowNs();
  EXPECT_EQ(waitForUpdate(kRobot, 20000), 1);
  const int waited = radio_test::msSince(start);
  EXPECT_GE(waited, 19);
  EXPECT_LT(waited, kWrongWaitMs);

  robot.sendTo(raw.peerPort, sensorReply(kRobot, c.sequence));
  EXPECT_EQ(waitForUpdate(kRobot, 2000000), 0);
}

// What the robot side answers to the first datagram carrying a new command, and what
// waitForUpdate then says. The rows share one link and each gives a new command,
// so a row that wrongly raised the acknowledged sequence (to one never sent, say)
// also fails the rows after it that expect a timeout.
TEST_F(SimulatedRadio, WaitForUpdateConfirmsOnlyWhatTheRobotAcknowledged) {
  UdpPeer robot;  // answers by hand
  radio_test::useRadioPort(robot.port());
  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);

  struct Row {
    const char* what;
    bool answer;
    std::int64_t offset;  // reply sequence minus the new command's
    int expected;
  };
  const Row rows[] = {
      {"a sequence never sent", true, 1, 1},
      {"a sequence far ahead", true, 1 << 20, 1},
      {"the sequence before the command", true, -1, 1},
      {"no reply", false, 0, 1},
      {"the command's own sequence", true, 0, 0},
      {"no reply to the next command", false, 0, 1},
  };
  signed char left = 10;
  for (const Row& row : rows) {
    radio_link::CommandDatagram c;
    Datagram raw;
    ASSERT_TRUE(commandAndCatch(robot, ++left, &c, &raw)) << row.what;
    if (row.answer) {
      const auto sequence =
          static_cast<std::uint32_t>(static_cast<std::int64_t>(c.sequence) + row.offset);
      robot.sendTo(raw.peerPort, sensorReply(kRobot, sequence));
    }
    // A reply is read within one cycle (8 ms); a wrong confirmation would show long
    // before 40 ms, a right one needs no more than the long bound.
    EXPECT_EQ(waitForUpdate(kRobot, row.expected == 0 ? 1000000 : 40000), row.expected)
        << row.what;
  }
  EXPECT_EQ(sim_radio::linkStats().unsent, 2u);
}

// The radio out of range: the datagram with the command is lost, the library keeps
// sending the same commands every cycle, and the reply to a later copy confirms them.
TEST_F(SimulatedRadio, ALostCommandIsConfirmedByTheReplyToItsResend) {
  UdpPeer robot;
  radio_test::useRadioPort(robot.port());
  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);

  radio_link::CommandDatagram c;
  Datagram raw;
  ASSERT_TRUE(commandAndCatch(robot, 33, &c, &raw));  // lost: never answered
  const std::uint32_t sequence = c.sequence;
  EXPECT_EQ(waitForUpdate(kRobot, 30000), 1);

  ASSERT_TRUE(nextCommand(robot, &c, &raw));
  EXPECT_EQ(c.sequence, sequence);
  EXPECT_EQ(c.left, 33);
  robot.sendTo(raw.peerPort, sensorReply(kRobot, sequence));
  EXPECT_EQ(waitForUpdate(kRobot, 1000000), 0);
  EXPECT_EQ(sim_radio::linkStats().acknowledged, 1u);
}

// Only the low 32 bits of the library's 64-bit sequence travel; the reply's field
// must map back to a sequence actually sent, across the 32-bit wrap as well.
TEST(SimulatedRadioSequence, WidensToTheLatestSentSequenceWithThoseBits) {
  constexpr std::uint64_t k2p32 = std::uint64_t{1} << 32;
  constexpr std::uint64_t k2p40 = std::uint64_t{1} << 40;
  struct Row {
    std::uint32_t field;
    std::uint64_t lastSent;
    bool valid;
    std::uint64_t widened;
  };
  const Row rows[] = {
      {7, 7, true, 7},                                // the last one sent
      {4, 7, true, 4},                                // an older one
      {8, 7, false, 0},                               // one after the last sent
      {0xFFFFFFFFu, 3, false, 0},                     // "before" sequence 0
      {0, 0, true, 0},                                // a link that sent only 0
      {2, k2p32 + 2, true, k2p32 + 2},                // past the wrap
      {0xFFFFFFFEu, k2p32 + 2, true, k2p32 - 2},      // just before the wrap
      {3, k2p32 + 2, false, 0},                       // ahead, past the wrap
      {0x80000000u, k2p40, false, 0},                 // 2^31 behind: read as ahead
      {0x80000001u, k2p40, true, k2p40 - 0x7FFFFFFFu},  // 2^31 - 1 behind
  };
  for (const Row& row : rows) {
    std::uint64_t widened = 12345;
    EXPECT_EQ(sim_radio::widenReplySequence(row.field, row.lastSent, &widened), row.valid)
        << row.field << " after " << row.lastSent;
    if (row.valid) {
      EXPECT_EQ(widened, row.widened) << row.field << " after " << row.lastSent;
    }
  }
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
  reply.sequence = c.sequence;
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
  radio_link::SensorDatagram ahead = reply;
  ahead.sequence = c.sequence + 1;  // no setter runs here, so never sent
  const auto unsent = radio_link::encodeSensors(ahead);
  for (const Bytes& b : {wrongMagic, shortOne, longOne, badField,
                         Bytes(asCommand.begin(), asCommand.end()),
                         Bytes(foreign.begin(), foreign.end()),
                         Bytes(unsent.begin(), unsent.end())})
    sim.sendTo(raw.peerPort, b);
  ASSERT_TRUE(eventually([] { return sim_radio::linkStats().received >= 7; }));
  EXPECT_EQ(getBatteryPercent(kRobot), 0);
  EXPECT_EQ(sim_radio::linkStats().malformed, 5u);
  EXPECT_EQ(sim_radio::linkStats().foreign, 1u);
  EXPECT_EQ(sim_radio::linkStats().unsent, 1u);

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

  FakeWorld world({kRobot});
  radio_test::EndpointThread endpoint(world, endpointOn(0));
  ASSERT_TRUE(endpoint.opened()) << endpoint.error();
  radio_test::useRadioPort(endpoint.port());
  ASSERT_EQ(startCommunication(addresses, 1), 0);
  EXPECT_EQ(stopCommunication(), 0);
  EXPECT_EQ(stopCommunication(), 0);
  setLeftSpeed(kRobot, 5);
  const std::int64_t start = sim_radio::monotonicNowNs();
  EXPECT_EQ(waitForUpdate(kRobot, 30000000), 1);
  EXPECT_LT(radio_test::msSince(start), kWrongWaitMs) << "a stopped link must not wait out its 30 s bound";

  ASSERT_EQ(startCommunication(addresses, 1), 0) << "restart after stop";
  EXPECT_EQ(waitForUpdate(kRobot, 1000000), 0) << "the kept command goes out and is confirmed";
  EXPECT_EQ(world.commands(kRobot).left, 5);
  stopCommunication();

  // What the last link's robot acknowledged says nothing about a new link's.
  UdpPeer mute;
  radio_test::useRadioPort(mute.port());
  ASSERT_EQ(startCommunication(addresses, 1), 0);
  EXPECT_EQ(waitForUpdate(kRobot, 30000), 1);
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

namespace {

// The non-blocking query beside waitForUpdate: nothing heard yet, then confirmed by
// the robot's reply, then a newer command still on its way (with the time since the
// robot last confirmed), and the marker that says the answers mean delivery.
TEST_F(SimulatedRadio, TheLastConfirmationIsAnsweredWithoutWaiting) {
  EXPECT_EQ(radioReportsDelivery(), 1);
  UdpPeer robot;
  radio_test::useRadioPort(robot.port());
  int addresses[] = {kRobot};
  ASSERT_EQ(startCommunication(addresses, 1), 0);
  unsigned int sinceMs = 12345;
  EXPECT_EQ(getLastConfirmation(kRobot, &sinceMs), -1) << "no reply yet";
  EXPECT_EQ(getLastConfirmation(7, &sinceMs), -1) << "not served";
  EXPECT_EQ(sinceMs, 12345u);

  radio_link::CommandDatagram c;
  Datagram raw;
  ASSERT_TRUE(commandAndCatch(robot, 20, &c, &raw));
  const std::int64_t replied = sim_radio::monotonicNowNs();
  robot.sendTo(raw.peerPort, sensorReply(kRobot, c.sequence));
  ASSERT_EQ(waitForUpdate(kRobot, 1000000), 0);
  EXPECT_EQ(getLastConfirmation(kRobot, &sinceMs), 1);

  // The robot stops answering: the next command is not confirmed, and the query says
  // since when (no longer than since the reply was sent). How long the query takes
  // is bench/robot's figure.
  setLeftSpeed(kRobot, 30);
  EXPECT_EQ(getLastConfirmation(kRobot, &sinceMs), 0);
  EXPECT_LE(sinceMs, static_cast<unsigned int>(radio_test::msSince(replied)));
  const unsigned int first = sinceMs;
  ASSERT_TRUE(eventually([&] { return getLastConfirmation(kRobot, &sinceMs) == 0 && sinceMs >= first + 20; }));
}

}  // namespace
