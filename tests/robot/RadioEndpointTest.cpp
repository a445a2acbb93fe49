/*
 * Drives a RadioEndpoint over real UDP sockets: a UdpPeer plays the library's side and a FakeWorld
 * holds the robots. The traffic tests open the endpoint, send datagrams and call pump() until it
 * has read them; only then do they check the world, the counters and the replies. Reading the
 * results earlier would race with delivery.
 */
#include "RadioEndpoint.h"

#include <gtest/gtest.h>

#include "RadioDatagram.h"
#include "RadioTestSupport.h"

using radio_test::Datagram;
using radio_test::FakeWorld;
using radio_test::UdpPeer;

namespace {

constexpr int kRobot = 3456;

sim::RadioEndpointOptions onAnyPort(double loss = 0.0, std::uint32_t seed = 1) {
  sim::RadioEndpointOptions o;
  // Port 0 lets the system choose a free one, so tests do not collide; the real number is read
  // from port() after open().
  o.port = 0;
  o.lossProbability = loss;
  o.seed = seed;
  return o;
}

std::vector<std::uint8_t> commandBytes(const radio_link::CommandDatagram& c) {
  const auto b = radio_link::encodeCommand(c);
  return {b.begin(), b.end()};
}

radio_link::CommandDatagram commandFor(int address, std::uint32_t sequence = 1) {
  radio_link::CommandDatagram c;
  c.address = address;
  c.sequence = sequence;
  return c;
}

// Handles datagrams until the endpoint has read `count` of them (loopback delivery
// is quick, but not promised to be immediate).
void pump(sim::RadioEndpoint& endpoint, std::uint64_t count) {
  // count is the total since the endpoint was opened, not the number of new datagrams. A failed
  // ASSERT here leaves pump() but not the calling test.
  ASSERT_TRUE(radio_test::eventually([&] {
    endpoint.handleReadable();
    return endpoint.stats().received >= count;
  })) << "endpoint read " << endpoint.stats().received << " of " << count;
}

}  // namespace

TEST(RadioEndpoint, AppliesCommandsAndAnswersWithClampedSensors) {
  FakeWorld world({kRobot});
  sim::RobotSensors sensors;
  const unsigned proximity[8] = {0, 100, 799, 800, 1023, 1500, 5, 6};
  for (int i = 0; i < 8; ++i) sensors.proximity[i] = proximity[i];
  // Above the 100 a sensor datagram may carry, as 1500 is above 1023: the endpoint has to clamp
  // both, or the reply would not decode.
  sensors.batteryPercent = 120;
  sensors.odomThetaDeg = -45;
  world.setSensors(kRobot, sensors);

  sim::RadioEndpoint endpoint(world, onAnyPort());
  std::string error;
  ASSERT_TRUE(endpoint.open(&error)) << error;
  UdpPeer library;

  radio_link::CommandDatagram c = commandFor(kRobot, 41);
  c.left = -128;  // beyond full speed: the robot saturates
  c.right = 37;
  c.red = 50;
  c.green = 1;
  c.blue = 2;
  c.backIR = true;
  c.obstacleAvoidance = true;
  c.wheelSetMonotonicNs = 123456789;
  library.sendTo(endpoint.port(), commandBytes(c));
  pump(endpoint, 1);

  const sim::RobotCommands got = world.commands(kRobot);
  EXPECT_EQ(got.left, -100);
  EXPECT_EQ(got.right, 37);
  EXPECT_EQ(got.red, 50);
  EXPECT_EQ(got.green, 1);
  EXPECT_EQ(got.blue, 2);
  EXPECT_TRUE(got.backIR);
  EXPECT_TRUE(got.obstacleAvoidance);
  EXPECT_EQ(got.wheelSetMonotonicNs, 123456789);

  Datagram reply;
  ASSERT_TRUE(library.receive(&reply, 1000));
  radio_link::SensorDatagram s;
  ASSERT_EQ(radio_link::decodeSensors(reply.bytes.data(), reply.bytes.size(), &s),
            radio_link::DecodeError::none);
  EXPECT_EQ(s.address, kRobot);
  EXPECT_EQ(s.sequence, 41u);
  EXPECT_EQ(s.proximity[4], 1023);
  EXPECT_EQ(s.proximity[5], 1023);  // 1500 does not fit the reading's range
  EXPECT_EQ(s.proximity[2], 799);
  EXPECT_EQ(s.batteryPercent, 100);
  EXPECT_EQ(s.odomThetaDeg, -45);
  EXPECT_EQ(endpoint.stats().answered, 1u);
}

TEST(RadioEndpoint, IgnoresAndCountsBadAndForeignDatagrams) {
  FakeWorld world({kRobot});
  sim::RadioEndpoint endpoint(world, onAnyPort());
  std::string error;
  ASSERT_TRUE(endpoint.open(&error)) << error;
  UdpPeer library;

  const std::vector<std::uint8_t> good = commandBytes(commandFor(kRobot));
  std::vector<std::uint8_t> wrongMagic = good, wrongVersion = good, shortOne = good,
                            longOne = good;
  wrongMagic[1] = 'x';
  wrongVersion[4] = 9;
  shortOne.resize(20);
  longOne.resize(1000, 0);  // larger than any datagram of the link
  const auto reply = radio_link::encodeSensors(radio_link::SensorDatagram{});
  // Six datagrams that must count as malformed; the sensor reply is well formed but of the wrong
  // kind, and the last one is empty, which still counts as received.
  const std::vector<std::vector<std::uint8_t>> bad = {
      wrongMagic, wrongVersion, shortOne, longOne, {reply.begin(), reply.end()}, {}};
  for (const auto& b : bad) library.sendTo(endpoint.port(), b);
  library.sendTo(endpoint.port(), commandBytes(commandFor(77)));  // no such robot
  library.sendTo(endpoint.port(), commandBytes(commandFor(0)));   // the "no robot" address
  library.sendTo(endpoint.port(), good);
  // 6 bad + 2 foreign + 1 good = 9 datagrams read, of which just the last is applied and answered.
  pump(endpoint, bad.size() + 3);

  const auto stats = endpoint.stats();
  EXPECT_EQ(stats.received, bad.size() + 3);
  EXPECT_EQ(stats.malformed, bad.size());
  EXPECT_EQ(stats.foreign, 2u);
  EXPECT_EQ(stats.answered, 1u);
  EXPECT_EQ(world.applied(kRobot), 1);
  EXPECT_EQ(world.applied(77), 0);

  Datagram d;
  ASSERT_TRUE(library.receive(&d, 1000));
  EXPECT_FALSE(library.receive(&d, 20)) << "answered a datagram it should have ignored";
}

TEST(RadioEndpoint, PortInUseIsAnErrorNamingThePort) {
  FakeWorld world({kRobot});
  sim::RadioEndpoint first(world, onAnyPort());
  std::string error;
  ASSERT_TRUE(first.open(&error)) << error;

  sim::RadioEndpointOptions same = onAnyPort();
  // Read after open(), when the system has assigned the port; first stays open, so the port is
  // still held when second tries it.
  same.port = first.port();
  sim::RadioEndpoint second(world, same);
  EXPECT_FALSE(second.open(&error));
  EXPECT_EQ(error, "radio port " + std::to_string(first.port()) + " is already in use");
}

// Loss is drawn once per datagram and direction from the seeded generator, so the
// same seed and traffic lose the same datagrams.
TEST(RadioEndpoint, LossFollowsProbabilityAndSeed) {
  constexpr int kDatagrams = 400;
  struct Outcome {
    std::uint64_t dropped, answered;
    int applied;
  };
  auto run = [&](double loss, std::uint32_t seed) {
    FakeWorld world({kRobot});
    sim::RadioEndpoint endpoint(world, onAnyPort(loss, seed));
    std::string error;
    EXPECT_TRUE(endpoint.open(&error)) << error;
    UdpPeer library;
    // In batches, so the socket's receive buffer never overflows and loses some.
    for (int i = 0; i < kDatagrams; ++i) {
      library.sendTo(endpoint.port(), commandBytes(commandFor(kRobot, static_cast<std::uint32_t>(i))));
      // pump() takes the running total: 50, 100 and so on to 400. The last batch is read only
      // because 400 is a multiple of 50, so a new kDatagrams must keep that.
      if ((i + 1) % 50 == 0) pump(endpoint, static_cast<std::uint64_t>(i + 1));
    }
    const auto s = endpoint.stats();
    return Outcome{s.dropped, s.answered, world.applied(kRobot)};
  };

  const Outcome none = run(0.0, 1);
  EXPECT_EQ(none.dropped, 0u);
  EXPECT_EQ(none.answered, static_cast<std::uint64_t>(kDatagrams));

  const Outcome all = run(1.0, 1);
  EXPECT_EQ(all.applied, 0);
  EXPECT_EQ(all.answered, 0u);
  // A command lost on the way in produces no reply to lose, so it counts as one drop: 400 in all,
  // not 800.
  EXPECT_EQ(all.dropped, static_cast<std::uint64_t>(kDatagrams));

  const Outcome half = run(0.5, 7);
  const Outcome again = run(0.5, 7);
  EXPECT_EQ(half.dropped, again.dropped);
  EXPECT_EQ(half.applied, again.applied);
  // Each way loses half: about 200 commands applied, about 100 answered.
  EXPECT_GT(half.applied, 150);
  // For 400 draws at one half the standard deviation is 10, so 150 to 250 leaves five of them on
  // either side of 200.
  EXPECT_LT(half.applied, 250);
  EXPECT_GT(half.answered, 60u);
  EXPECT_LT(half.answered, 140u);
  // Each datagram ends as one drop or one answer: about 200 lost inbound, 100 replies lost and 100
  // answered make 400.
  EXPECT_EQ(half.answered + half.dropped, static_cast<std::uint64_t>(kDatagrams));
}
