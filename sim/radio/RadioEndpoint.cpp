#include "RadioEndpoint.h"

#include <algorithm>
#include <set>

#include "EndpointSocket.h"
#include "RadioDatagram.h"
#include "Rng.h"

namespace sim {
namespace {

// The firmware saturates wheel commands at full speed either way.
int clampWheel(int v) { return std::clamp(v, -100, 100); }

// Unknown addresses remembered so each is named once. A peer sending a different
// address in every datagram must not grow the set without end; past this many the
// counter still counts, but no more addresses are named.
constexpr std::size_t kUnknownAddressesNamed = 1000;

std::string unknownAddressLine(int address, const std::vector<int>& robots) {
  std::string line = "commands for unknown robot address " + std::to_string(address) + "; robots here: ";
  for (std::size_t i = 0; i < robots.size(); ++i) {
    if (i > 0) line += ", ";
    line += std::to_string(robots[i]);
  }
  return line + "\n";
}

}  // namespace

struct RadioEndpoint::Impl {
  Impl(RobotWorld& w, RadioEndpointOptions o) : world(w), options(o), random(o.seed) {}

  // One draw per datagram and direction, so a given seed and traffic lose the same
  // datagrams every run.
  bool lose() { return random.chance(options.lossProbability); }

  void handle(const std::uint8_t* data, long n, const DatagramPeer& from);
  void reportUnknown(int address);

  RobotWorld& world;
  RadioEndpointOptions options;
  Rng random;
  EndpointSocket socket;
  Stats stats;
  std::set<int> unknownNamed;
};

void RadioEndpoint::Impl::reportUnknown(int address) {
  if (!options.log || unknownNamed.size() >= kUnknownAddressesNamed) return;
  if (!unknownNamed.insert(address).second) return;
  options.log(unknownAddressLine(address, options.robotAddresses));
}

void RadioEndpoint::Impl::handle(const std::uint8_t* data, long n, const DatagramPeer& from) {
  ++stats.received;
  if (lose()) {
    ++stats.dropped;
    return;
  }
  radio_link::CommandDatagram command;
  // A datagram larger than the buffer was cut; its true size fails the length check.
  const std::size_t size = static_cast<std::size_t>(n);
  const radio_link::DecodeError e =
      size > radio_link::kMaxDatagramSize
          ? radio_link::DecodeError::badLength
          : radio_link::decodeCommand(data, size, &command);
  if (e != radio_link::DecodeError::none) {
    ++stats.malformed;
    return;
  }
  if (!world.hasRobot(command.address)) {
    ++stats.foreign;
    reportUnknown(command.address);
    return;
  }

  RobotCommands commands;
  commands.left = clampWheel(command.left);
  commands.right = clampWheel(command.right);
  commands.red = command.red;
  commands.green = command.green;
  commands.blue = command.blue;
  commands.backIR = command.backIR;
  commands.obstacleAvoidance = command.obstacleAvoidance;
  commands.wheelSetMonotonicNs = command.wheelSetMonotonicNs;
  world.applyCommands(command.address, commands);

  const RobotSensors sensors = world.readSensors(command.address);
  radio_link::SensorDatagram reply;
  reply.address = command.address;
  reply.sequence = command.sequence;
  // Clamped into the ranges the format allows, so the library never sees a reading
  // it would have to refuse.
  for (int i = 0; i < 8; ++i)
    reply.proximity[i] = static_cast<std::uint16_t>(
        std::min(sensors.proximity[i], radio_link::kMaxProximity));
  reply.batteryPercent = static_cast<std::uint8_t>(
      std::clamp(sensors.batteryPercent, 0, radio_link::kMaxBatteryPercent));
  reply.odomThetaDeg = sensors.odomThetaDeg;

  if (lose()) {
    ++stats.dropped;
    return;
  }
  const auto bytes = radio_link::encodeSensors(reply);
  if (socket.sendTo(from, bytes.data(), bytes.size())) ++stats.answered;
}

RadioEndpoint::RadioEndpoint(RobotWorld& world, RadioEndpointOptions options)
    : impl_(new Impl(world, options)) {}

RadioEndpoint::~RadioEndpoint() { delete impl_; }

bool RadioEndpoint::open(std::string* error) {
  return impl_->socket.bind(impl_->options.port, error);
}

SocketHandle RadioEndpoint::fd() const { return impl_->socket.fd(); }

std::uint16_t RadioEndpoint::port() const { return impl_->socket.boundPort(); }

void RadioEndpoint::handleReadable() {
  std::uint8_t buffer[radio_link::kMaxDatagramSize];
  DatagramPeer from;
  for (;;) {
    const long n = impl_->socket.receive(buffer, sizeof buffer, &from);
    if (n < 0) return;
    impl_->handle(buffer, n, from);
  }
}

RadioEndpoint::Stats RadioEndpoint::stats() const { return impl_->stats; }

}  // namespace sim
