/*
 * Parses robot addresses strictly and runs the dialogue that asks for them. readRobotAddresses
 * asks for one robot at a time through readRobotAddress, which repeats its prompt until
 * parseRobotAddress accepts the line, and then uses robotWithAddress to refuse a duplicate. The
 * parser and the duplicate search also serve the --address option, so both ways of giving
 * addresses follow the same rules.
 */
#include "RobotAddressInput.h"

#include <climits>
#include <cstring>

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Longest line accepted; an int has at most 11 characters, the rest is slack for blanks.
const int kLineSize = 128;
}  // namespace

AddressParse parseRobotAddress(const char* line, int* address) {
  const char* p = line;
  while (isBlank(*p)) p++;
  if (*p == '\0') return AddressParse::Empty;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
  }
  if (*p < '0' || *p > '9') return AddressParse::NotANumber;
  long long value = 0;
  bool overflow = false;
  for (; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    // Stop growing once beyond int; the digits still have to be checked.
    if (value > INT_MAX) {
      // Clamping keeps the next step small: 2147483647 * 10 + 9 fits easily in a long long,
      // however many digits follow.
      overflow = true;
      value = INT_MAX;
    }
  }
  while (isBlank(*p)) p++;
  if (*p != '\0') return AddressParse::NotANumber;
  // The order decides the reason given: "-99999999999" is NotPositive, not TooLarge, and
  // "99999999999x" was already NotANumber.
  if (negative || value == 0) return AddressParse::NotPositive;
  if (overflow) return AddressParse::TooLarge;
  *address = static_cast<int>(value);
  return AddressParse::Ok;
}

const char* addressParseMessage(AddressParse result) {
  switch (result) {
    case AddressParse::Ok:
      return "";
    case AddressParse::Empty:
      return "No address typed: enter the robot's radio address, a positive decimal number.";
    case AddressParse::NotANumber:
      return "Not an address: enter the robot's radio address as a positive decimal number.";
    case AddressParse::NotPositive:
      return "The radio address must be a positive number (0 means no robot).";
    case AddressParse::TooLarge:
      return "That number is too large for a radio address.";
  }
  return "";
}

int readRobotAddress(std::FILE* in, std::FILE* out, int robotIndex, int* address) {
  char line[kLineSize];
  for (;;) {
    std::fprintf(out, "\r\nInsert the robot%d address: ", robotIndex);
    // The prompt has no line end, so a buffered stream might hold it back while the program waits.
    std::fflush(out);
    if (std::fgets(line, sizeof line, in) == nullptr) return 1;
    AddressParse result;
    // No line end and no end of input means the line did not fit. A last line without a line end
    // is still parsed.
    if (std::strchr(line, '\n') == nullptr && !std::feof(in)) {
      // Longer than any address: drop the rest of the line, then refuse it.
      int c;
      while ((c = std::fgetc(in)) != EOF && c != '\n') {
      }
      result = AddressParse::NotANumber;
    } else {
      result = parseRobotAddress(line, address);
    }
    if (result == AddressParse::Ok) return 0;
    std::fprintf(out, "%s", addressParseMessage(result));
  }
}

int robotWithAddress(const int* addresses, unsigned int count, int address) {
  for (unsigned int i = 0; i < count; i++) {
    if (addresses[i] == address) return static_cast<int>(i);
  }
  return -1;
}

int readRobotAddresses(std::FILE* in, std::FILE* out, unsigned int count, int* addresses) {
  unsigned int i = 0;
  while (i < count) {
    if (readRobotAddress(in, out, static_cast<int>(i), &addresses[i]) != 0) return 1;
    const int earlier = robotWithAddress(addresses, i, addresses[i]);
    if (earlier >= 0) {
      std::fprintf(out, "Robot %d has that address already: each robot needs its own.", earlier);
      // i stays put, so the same robot is asked again and its duplicate entry is overwritten.
      continue;
    }
    i++;
  }
  return 0;
}
