// The datagrams of the simulated radio link between the radio library (the base
// station side) and arena-sim (the robots' side). One command datagram carries all
// of one robot's current commands; the reply carries that robot's sensor readings.
// All multi-byte fields are little-endian and written byte by byte, so the format
// does not depend on the host. Layout and rules: docs/radio-link.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace radio_link {

constexpr std::uint8_t kMagic[4] = {'P', 'C', 'R', 'L'};
constexpr std::uint8_t kVersion = 1;

enum class Kind : std::uint8_t { command = 1, sensors = 2 };

constexpr std::size_t kHeaderSize = 16;   // bytes
constexpr std::size_t kCommandSize = 32;  // bytes, whole datagram
constexpr std::size_t kSensorSize = 40;   // bytes, whole datagram
// A receive buffer this large tells an oversized datagram from a valid one.
constexpr std::size_t kMaxDatagramSize = 512;

constexpr std::uint8_t kFlagBackIR = 0x01;
constexpr std::uint8_t kFlagObstacleAvoidance = 0x02;

constexpr unsigned kMaxProximity = 1023;
constexpr int kMaxBatteryPercent = 100;

// Base station to robot: the robot's current commands.
struct CommandDatagram {
  std::int32_t address = 0;
  std::uint32_t sequence = 0;   // per robot, counts command changes (low 32 bits)
  std::int8_t left = 0;         // wheel command, -100 .. 100 as the program passes it
  std::int8_t right = 0;
  std::uint8_t red = 0;         // LED channels as passed (the program uses 0 .. 50)
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool backIR = false;
  bool obstacleAvoidance = false;
  // CLOCK_MONOTONIC time [ns] of the program's last wheel setter call; 0 = never.
  std::int64_t wheelSetMonotonicNs = 0;
};

// Robot to base station: the readings at the time of the reply.
struct SensorDatagram {
  std::int32_t address = 0;
  std::uint32_t sequence = 0;   // the sequence of the command datagram answered
  std::uint16_t proximity[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // 0 .. 1023
  std::uint8_t batteryPercent = 0;                        // 0 .. 100
  std::int32_t odomThetaDeg = 0;                          // whole degrees
};

// Why a datagram was refused; `none` means it decoded.
enum class DecodeError {
  none,
  tooShort,     // shorter than the header
  badMagic,
  badVersion,
  badKind,      // not the kind this side expects
  badLength,    // length field, received size and kind disagree
  badField,     // reserved bits set or a value out of its range
};

const char* describe(DecodeError error);

std::array<std::uint8_t, kCommandSize> encodeCommand(const CommandDatagram& command);
std::array<std::uint8_t, kSensorSize> encodeSensors(const SensorDatagram& sensors);

// Both check the whole datagram before reading any field; `out` is written only on
// success. `size` is the number of bytes received.
DecodeError decodeCommand(const std::uint8_t* data, std::size_t size, CommandDatagram* out);
DecodeError decodeSensors(const std::uint8_t* data, std::size_t size, SensorDatagram* out);

}  // namespace radio_link
