// Fuzzes the radio datagram decoders with any bytes, as a socket may deliver them.
// Beyond the sanitizers' checks: the verdict does not depend on whether the caller
// wants the fields, a refused datagram leaves the output as it was, and a decoded
// datagram encodes back to exactly its own bytes, since the format fixes every byte
// of a valid one (fixed length, reserved bytes and unknown flag bits zero, readings
// in range).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RadioDatagram.h"

namespace {

using namespace radio_link;

void Fail(const char* what) {
  std::fprintf(stderr, "radio datagram fuzzer: %s\n", what);
  std::abort();
}

template <std::size_t N>
bool SameBytes(const std::array<std::uint8_t, N>& encoded, const std::uint8_t* data,
               std::size_t size) {
  return size == N && std::memcmp(encoded.data(), data, N) == 0;
}

void CheckVerdict(DecodeError error) {
  const char* text = describe(error);
  if (text == nullptr || text[0] == '\0') {
    Fail("a decode error without a description");
  }
}

void CheckCommand(const std::uint8_t* data, std::size_t size) {
  // Values no decoded datagram could be mistaken for unless it was written.
  CommandDatagram out;
  out.address = -7;
  out.sequence = 0xDEADBEEFu;
  out.left = -3;
  out.right = 99;
  out.red = 200;
  out.green = 1;
  out.blue = 2;
  out.backIR = true;
  out.wheelSetMonotonicNs = -123456789;
  const auto before = encodeCommand(out);

  const DecodeError error = decodeCommand(data, size, &out);
  CheckVerdict(error);
  if (decodeCommand(data, size, nullptr) != error) {
    Fail("decodeCommand gives another verdict without an output");
  }
  if (error == DecodeError::none) {
    if (!SameBytes(encodeCommand(out), data, size)) {
      Fail("a decoded command datagram does not encode back to its bytes");
    }
  } else if (encodeCommand(out) != before) {
    Fail("a refused command datagram changed the output");
  }
}

void CheckSensors(const std::uint8_t* data, std::size_t size) {
  SensorDatagram out;
  out.address = -7;
  out.sequence = 0xDEADBEEFu;
  for (std::size_t i = 0; i < 8; ++i) {
    out.proximity[i] = static_cast<std::uint16_t>(100 * i + 3);
  }
  out.batteryPercent = 42;
  out.odomThetaDeg = -721;
  const auto before = encodeSensors(out);

  const DecodeError error = decodeSensors(data, size, &out);
  CheckVerdict(error);
  if (decodeSensors(data, size, nullptr) != error) {
    Fail("decodeSensors gives another verdict without an output");
  }
  if (error == DecodeError::none) {
    if (!SameBytes(encodeSensors(out), data, size)) {
      Fail("a decoded sensor datagram does not encode back to its bytes");
    }
  } else if (encodeSensors(out) != before) {
    Fail("a refused sensor datagram changed the output");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckCommand(data, size);
  CheckSensors(data, size);
  return 0;
}
