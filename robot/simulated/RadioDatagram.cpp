/*
 * Turns the two datagram structs into fixed-size byte arrays and back: 32 bytes for a command, 40
 * for sensor readings, both behind the same 16-byte header. Encoding starts from a zeroed array,
 * lets putHeader fill the header and then writes the body at the offsets below. Decoding runs
 * checkHeader first, then the reserved and range checks, and fills the caller's struct only once
 * all of them pass. The functions share no state, so calls need no particular order.
 */
#include "RadioDatagram.h"

#include <cstring>

namespace radio_link {
namespace {

// Header offsets [bytes].
constexpr std::size_t kOffVersion = 4;
constexpr std::size_t kOffKind = 5;
constexpr std::size_t kOffLength = 6;
constexpr std::size_t kOffAddress = 8;
constexpr std::size_t kOffSequence = 12;
// Command body offsets.
constexpr std::size_t kOffLeft = 16;
constexpr std::size_t kOffRight = 17;
constexpr std::size_t kOffRed = 18;
constexpr std::size_t kOffGreen = 19;
constexpr std::size_t kOffBlue = 20;
constexpr std::size_t kOffFlags = 21;
constexpr std::size_t kOffCommandReserved = 22;  // 2 bytes, zero
// Eight bytes, 24 to 31, ending exactly at kCommandSize; a field added after it needs a larger
// size constant.
constexpr std::size_t kOffWheelSetNs = 24;
// Sensor body offsets.
constexpr std::size_t kOffProximity = 16;  // 8 x 2 bytes
constexpr std::size_t kOffBattery = 32;
constexpr std::size_t kOffSensorReserved = 33;  // 3 bytes, zero
// Four bytes, 36 to 39, ending exactly at kSensorSize.
constexpr std::size_t kOffOdomTheta = 36;

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t get16(const std::uint8_t* p) {
  // The bytes are promoted to int before the shift, so the high byte is not lost: FF 03 gives
  // 0x03FF, or 1023.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one; 04 03 02 01
  // becomes 0x01020304 again.
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// Two's complement reinterpretation without relying on implementation-defined
// narrowing of out-of-range unsigned values.
std::int32_t asSigned32(std::uint32_t v) {
  std::int32_t s;
  std::memcpy(&s, &v, sizeof s);
  return s;
}
std::int64_t asSigned64(std::uint64_t v) {
  std::int64_t s;
  std::memcpy(&s, &v, sizeof s);
  return s;
}
std::uint32_t asUnsigned32(std::int32_t v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
std::uint64_t asUnsigned64(std::int64_t v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
// A wheel command of -100 travels as 0x9C (156) and comes back here as -100.
std::int8_t asSigned8(std::uint8_t v) {
  std::int8_t s;
  std::memcpy(&s, &v, sizeof s);
  return s;
}
std::uint8_t asUnsigned8(std::int8_t v) {
  std::uint8_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

void putHeader(std::uint8_t* p, Kind kind, std::size_t size, std::int32_t address,
               std::uint32_t sequence) {
  std::memcpy(p, kMagic, sizeof kMagic);
  p[kOffVersion] = kVersion;
  p[kOffKind] = static_cast<std::uint8_t>(kind);
  put16(p + kOffLength, static_cast<std::uint16_t>(size));
  put32(p + kOffAddress, asUnsigned32(address));
  put32(p + kOffSequence, sequence);
}

// The received size must match both the length field and the kind's fixed size,
// so a datagram cut short or padded on the way is never read past its end.
DecodeError checkHeader(const std::uint8_t* data, std::size_t size, Kind kind,
                        std::size_t expectedSize) {
  // Must come first: the checks below read bytes up to offset 7, which exist only once the pointer
  // and header size are known to be good. An empty datagram ends here as tooShort.
  if (data == nullptr || size < kHeaderSize) return DecodeError::tooShort;
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return DecodeError::badMagic;
  if (data[kOffVersion] != kVersion) return DecodeError::badVersion;
  if (data[kOffKind] != static_cast<std::uint8_t>(kind)) return DecodeError::badKind;
  // A command that arrives with 31 bytes fails here even if its length field says 32. Once this
  // passes, the decoders can index every fixed offset of their kind without further size checks.
  if (get16(data + kOffLength) != expectedSize || size != expectedSize)
    return DecodeError::badLength;
  return DecodeError::none;
}

}  // namespace

const char* describe(DecodeError error) {
  switch (error) {
    case DecodeError::none: return "ok";
    case DecodeError::tooShort: return "shorter than the header";
    case DecodeError::badMagic: return "wrong magic";
    case DecodeError::badVersion: return "unknown version";
    case DecodeError::badKind: return "unexpected kind";
    case DecodeError::badLength: return "length mismatch";
    case DecodeError::badField: return "field out of range";
  }
  // Reached only by a value outside the enumeration. Every result is a string literal, so the
  // caller must not free it.
  return "unknown";
}

std::array<std::uint8_t, kCommandSize> encodeCommand(const CommandDatagram& c) {
  // The zero fill also sets the reserved bytes, which are not written below and which
  // decodeCommand requires to be zero.
  std::array<std::uint8_t, kCommandSize> out{};
  std::uint8_t* p = out.data();
  putHeader(p, Kind::command, kCommandSize, c.address, c.sequence);
  p[kOffLeft] = asUnsigned8(c.left);
  p[kOffRight] = asUnsigned8(c.right);
  p[kOffRed] = c.red;
  p[kOffGreen] = c.green;
  p[kOffBlue] = c.blue;
  // One bit for each switch: both on gives 0x03, both off 0x00.
  p[kOffFlags] = static_cast<std::uint8_t>((c.backIR ? kFlagBackIR : 0) |
                                           (c.obstacleAvoidance ? kFlagObstacleAvoidance : 0));
  put64(p + kOffWheelSetNs, asUnsigned64(c.wheelSetMonotonicNs));
  return out;
}

std::array<std::uint8_t, kSensorSize> encodeSensors(const SensorDatagram& s) {
  std::array<std::uint8_t, kSensorSize> out{};
  std::uint8_t* p = out.data();
  putHeader(p, Kind::sensors, kSensorSize, s.address, s.sequence);
  // Eight 16-bit values fill bytes 16 to 31, the last starting at 30. They are written as given;
  // the limit of 1023 is applied in decodeSensors.
  for (std::size_t i = 0; i < 8; ++i) put16(p + kOffProximity + 2 * i, s.proximity[i]);
  p[kOffBattery] = s.batteryPercent;
  put32(p + kOffOdomTheta, asUnsigned32(s.odomThetaDeg));
  return out;
}

DecodeError decodeCommand(const std::uint8_t* data, std::size_t size, CommandDatagram* out) {
  DecodeError e = checkHeader(data, size, Kind::command, kCommandSize);
  if (e != DecodeError::none) return e;
  const std::uint8_t flags = data[kOffFlags];
  // Any bit outside the two known flags refuses the whole datagram: 0x03 passes, 0x04 does not. A
  // new flag must therefore be known to the decoder before a sender sets it.
  if ((flags & ~(kFlagBackIR | kFlagObstacleAvoidance)) != 0 ||
      get16(data + kOffCommandReserved) != 0)
    return DecodeError::badField;
  CommandDatagram c;
  c.address = asSigned32(get32(data + kOffAddress));
  c.sequence = get32(data + kOffSequence);
  c.left = asSigned8(data[kOffLeft]);
  c.right = asSigned8(data[kOffRight]);
  c.red = data[kOffRed];
  c.green = data[kOffGreen];
  c.blue = data[kOffBlue];
  c.backIR = (flags & kFlagBackIR) != 0;
  c.obstacleAvoidance = (flags & kFlagObstacleAvoidance) != 0;
  c.wheelSetMonotonicNs = asSigned64(get64(data + kOffWheelSetNs));
  // A null out is allowed and turns the call into a pure validity check.
  if (out != nullptr) *out = c;
  return DecodeError::none;
}

DecodeError decodeSensors(const std::uint8_t* data, std::size_t size, SensorDatagram* out) {
  DecodeError e = checkHeader(data, size, Kind::sensors, kSensorSize);
  if (e != DecodeError::none) return e;
  SensorDatagram s;
  for (std::size_t i = 0; i < 8; ++i) {
    s.proximity[i] = get16(data + kOffProximity + 2 * i);
    // Returning halfway through the loop is harmless to the caller, since only the local struct
    // has been filled so far. 1023 passes, 1024 is refused.
    if (s.proximity[i] > kMaxProximity) return DecodeError::badField;
  }
  if (data[kOffBattery] > kMaxBatteryPercent) return DecodeError::badField;
  for (std::size_t i = 0; i < 3; ++i)
    if (data[kOffSensorReserved + i] != 0) return DecodeError::badField;
  s.address = asSigned32(get32(data + kOffAddress));
  s.sequence = get32(data + kOffSequence);
  s.batteryPercent = data[kOffBattery];
  s.odomThetaDeg = asSigned32(get32(data + kOffOdomTheta));
  if (out != nullptr) *out = s;
  return DecodeError::none;
}

}  // namespace radio_link
