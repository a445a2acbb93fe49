/*
 * Checks the command and sensor datagram codecs from three sides: encoding then decoding gives
 * back the same fields, an encoded command has fixed byte positions, and damaged bytes are refused
 * with the right error. The two sample functions supply the valid datagrams for the round trips
 * and for the rows of the refusal table. Round trips alone would pass if encoder and decoder
 * shared a wrong byte order, so the layout test compares with literal bytes.
 */
#include "RadioDatagram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace radio_link;

namespace {

// These values expose narrow or mixed-up fields: the sequence needs all 32 unsigned bits, left is
// the lowest signed char, the time needs a sign and 64 bits, and the two flags differ so that
// swapping them shows.
CommandDatagram sampleCommand() {
  CommandDatagram c;
  c.address = -3456;  // negative addresses must survive the unsigned wire form
  c.sequence = 0xFFFFFFFEu;
  c.left = -128;
  c.right = 100;
  c.red = 255;
  c.green = 0;
  c.blue = 50;
  c.backIR = true;
  c.obstacleAvoidance = false;
  c.wheelSetMonotonicNs = -1234567890123456789LL;
  return c;
}

SensorDatagram sampleSensors() {
  SensorDatagram s;
  s.address = 3456;
  s.sequence = 7;
  // 0 and 1023 are the ends of the accepted range, and 255 next to 256 shows whether the high byte
  // is kept.
  const std::uint16_t p[8] = {0, 1, 255, 256, 799, 800, 1022, 1023};
  std::memcpy(s.proximity, p, sizeof p);
  s.batteryPercent = 100;
  s.odomThetaDeg = -720;
  return s;
}

}  // namespace

TEST(RadioDatagram, CommandRoundTripKeepsEveryField) {
  const CommandDatagram in = sampleCommand();
  const auto bytes = encodeCommand(in);
  CommandDatagram out;
  ASSERT_EQ(decodeCommand(bytes.data(), bytes.size(), &out), DecodeError::none);
  EXPECT_EQ(out.address, in.address);
  EXPECT_EQ(out.sequence, in.sequence);
  EXPECT_EQ(out.left, in.left);
  EXPECT_EQ(out.right, in.right);
  EXPECT_EQ(out.red, in.red);
  EXPECT_EQ(out.green, in.green);
  EXPECT_EQ(out.blue, in.blue);
  EXPECT_EQ(out.backIR, in.backIR);
  EXPECT_EQ(out.obstacleAvoidance, in.obstacleAvoidance);
  EXPECT_EQ(out.wheelSetMonotonicNs, in.wheelSetMonotonicNs);
}

TEST(RadioDatagram, SensorRoundTripKeepsEveryField) {
  const SensorDatagram in = sampleSensors();
  const auto bytes = encodeSensors(in);
  SensorDatagram out;
  ASSERT_EQ(decodeSensors(bytes.data(), bytes.size(), &out), DecodeError::none);
  EXPECT_EQ(out.address, in.address);
  EXPECT_EQ(out.sequence, in.sequence);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out.proximity[i], in.proximity[i]) << i;
  EXPECT_EQ(out.batteryPercent, in.batteryPercent);
  EXPECT_EQ(out.odomThetaDeg, in.odomThetaDeg);
}

// The documented byte layout, checked byte by byte so the two programs (and any
// other implementation of the link) agree on little-endian order and offsets.
TEST(RadioDatagram, CommandWireLayoutIsLittleEndian) {
  CommandDatagram c;
  c.address = 0x01020304;
  c.sequence = 0x0A0B0C0D;
  c.left = -1;
  c.right = 2;
  c.red = 3;
  c.green = 4;
  c.blue = 5;
  // backIR is left at its default, so the flags byte expected below holds this bit alone, 0x02.
  c.obstacleAvoidance = true;
  c.wheelSetMonotonicNs = 0x1122334455667788LL;
  const auto b = encodeCommand(c);
  const std::vector<std::uint8_t> expected = {
      'P', 'C', 'R', 'L', 1, 1, 32, 0,            // magic, version, kind, length
      0x04, 0x03, 0x02, 0x01,                     // address
      0x0D, 0x0C, 0x0B, 0x0A,                     // sequence
      0xFF, 2, 3, 4, 5, 0x02, 0, 0,               // wheels, LEDs, flags, reserved
      0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), expected);
}

TEST(RadioDatagram, RefusesDamagedDatagrams) {
  const auto goodCommand = encodeCommand(sampleCommand());
  const auto goodSensors = encodeSensors(sampleSensors());
  using Bytes = std::vector<std::uint8_t>;
  const Bytes command(goodCommand.begin(), goodCommand.end());
  const Bytes sensors(goodSensors.begin(), goodSensors.end());
  // Both helpers take the bytes by value, so each row damages its own copy and the valid datagram
  // stays as it was; resized() cuts, or pads with zeros.
  auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  auto resized = [](Bytes b, std::size_t n) {
    b.resize(n, 0);
    return b;
  };
  struct Row {
    const char* name;
    bool isCommand;  // which decoder sees it
    Bytes bytes;
    DecodeError expected;
  };
  // The expected errors also pin the order of checks: a 40-byte reply given to the command decoder
  // must fail on its kind, not its length. 15 bytes are tooShort, while 31 are badLength. For
  // proximity 1024, bytes 16 and 17 become 0x00 and 0x04, little-endian 0x0400, one above the
  // limit. Setting byte 7 to 1 turns the length 32 into 256 + 32 = 288.
  const Row rows[] = {
      {"empty", true, {}, DecodeError::tooShort},
      {"header cut short", true, resized(command, 15), DecodeError::tooShort},
      {"wrong magic", true, with(command, 0, 'X'), DecodeError::badMagic},
      {"version 2", true, with(command, 4, 2), DecodeError::badVersion},
      {"reply sent as command", true, sensors, DecodeError::badKind},
      {"command sent as reply", false, command, DecodeError::badKind},
      {"body cut short", true, resized(command, 31), DecodeError::badLength},
      {"trailing byte", true, resized(command, 33), DecodeError::badLength},
      {"length field too small", true, with(command, 6, 31), DecodeError::badLength},
      {"length field high byte", true, with(command, 7, 1), DecodeError::badLength},
      {"unknown flag bit", true, with(command, 21, 0x04), DecodeError::badField},
      {"reserved byte set", true, with(command, 23, 1), DecodeError::badField},
      {"reply cut short", false, resized(sensors, 39), DecodeError::badLength},
      {"reply too long", false, resized(sensors, 41), DecodeError::badLength},
      {"proximity 1024", false, with(with(sensors, 16, 0x00), 17, 0x04), DecodeError::badField},
      {"battery 101", false, with(sensors, 32, 101), DecodeError::badField},
      {"reply reserved byte set", false, with(sensors, 34, 1), DecodeError::badField},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.isCommand) {
      CommandDatagram out;
      // A marker that neither sample address equals, so a decoder that writes fields before
      // refusing the datagram is caught.
      out.address = 99;
      EXPECT_EQ(decodeCommand(row.bytes.data(), row.bytes.size(), &out), row.expected);
      EXPECT_EQ(out.address, 99) << "output written for a refused datagram";
    } else {
      SensorDatagram out;
      out.address = 99;
      EXPECT_EQ(decodeSensors(row.bytes.data(), row.bytes.size(), &out), row.expected);
      EXPECT_EQ(out.address, 99) << "output written for a refused datagram";
    }
  }
}
