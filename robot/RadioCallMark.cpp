#include "RadioCallMark.h"

#include <atomic>

namespace radio_call_mark {
namespace {

// serial (24 bits) | operation + 1 (8 bits) | address (32 bits), in one word, so a
// reader never sees one call's operation with another's address.
std::atomic<std::uint64_t> mark{0};
std::uint32_t begun = 0;  // the calling thread's own count

std::uint64_t pack(std::uint32_t serial, int operation, int address) {
  return (static_cast<std::uint64_t>(serial & 0xFFFFFFu) << 40) |
         (static_cast<std::uint64_t>(static_cast<std::uint8_t>(operation + 1)) << 32) |
         static_cast<std::uint32_t>(address);
}

const char* const kNames[] = {"startCommunication", "stopCommunication", "setRobotAddresses", "setLeftSpeed",
                              "setRightSpeed",      "setRed",            "setGreen",          "setBlue",
                              "turnOnBackIR",       "enableObstacleAvoidance", "disableObstacleAvoidance",
                              "getAllProximity",    "getBatteryPercent", "getOdomTheta",      "waitForUpdate",
                              "radioReportsDelivery", "getLastConfirmation"};

}  // namespace

Call current() {
  const std::uint64_t m = mark.load(std::memory_order_acquire);
  return Call{static_cast<std::uint32_t>(m >> 40), static_cast<int>((m >> 32) & 0xFFu) - 1,
              static_cast<int>(static_cast<std::uint32_t>(m & 0xFFFFFFFFu))};
}

const char* operationName(int operation) {
  if (operation < 0 || operation >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return "a radio call";
  return kNames[operation];
}

Scope::Scope(int operation, int address) {
  ++begun;
  mark.store(pack(begun, operation, address), std::memory_order_release);
}

Scope::~Scope() { mark.store(pack(begun, kNoCall, 0), std::memory_order_release); }

}  // namespace radio_call_mark
