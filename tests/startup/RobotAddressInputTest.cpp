/*
 * Tests the start-up dialogue at three depths: parsing a single line, asking for one robot's
 * address, and asking for a whole list. The parser test walks a table of texts and outcomes. The
 * dialogue tests put the typed text in one temporary file, let the reader print into a second,
 * then check the return value, the stored addresses and what was shown. A return of 0 means the
 * requested addresses were read, 1 that the input ended first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RobotAddressInput.h"

namespace {

struct ParseCase {
  const char* line;
  AddressParse result;
  // Compared only in the Ok rows; for the other results the test expects the caller's value to be
  // untouched.
  int address;
};

TEST(RobotAddressInput, ParsesOnlyAPositiveDecimalInt) {
  const ParseCase cases[] = {
      {"3456\n", AddressParse::Ok, 3456},
      {"  +3456 \r\n", AddressParse::Ok, 3456},
      {"2147483647", AddressParse::Ok, 2147483647},
      {"2147483648\n", AddressParse::TooLarge, 0},
      {"99999999999999999999\n", AddressParse::TooLarge, 0},
      {"\n", AddressParse::Empty, 0},
      {"   ", AddressParse::Empty, 0},
      {"0\n", AddressParse::NotPositive, 0},
      {"-3456\n", AddressParse::NotPositive, 0},
      {"abc\n", AddressParse::NotANumber, 0},
      {"34 56\n", AddressParse::NotANumber, 0},
      {"3456x\n", AddressParse::NotANumber, 0},
      {"0x10\n", AddressParse::NotANumber, 0},
      {"+\n", AddressParse::NotANumber, 0},
      {"12.5\n", AddressParse::NotANumber, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    // No successful parse can yield -7, so finding it afterwards shows that a refused line wrote
    // nothing.
    int address = -7;
    EXPECT_EQ(parseRobotAddress(c.line, &address), c.result);
    EXPECT_EQ(address, c.result == AddressParse::Ok ? c.address : -7);
  }
}

// The rewind is needed because the dialogue leaves the position at the end of its output, and C
// requires repositioning between writing and reading one stream.
std::string readAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// The caller owns the stream and must close it, which also removes the temporary file.
std::FILE* inputOf(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

TEST(RobotAddressInput, RefusedLinesAreExplainedAndThePromptIsShownAgain) {
  // Four refused lines and one accepted make the five prompts counted below. The 300 digits must
  // count as one line: if a leftover piece were read as another line, a sixth prompt would appear.
  std::FILE* in = inputOf("abc\n\n0\n" + std::string(300, '7') + "\n3456\nq");
  std::FILE* out = std::tmpfile();
  int address = 0;
  EXPECT_EQ(readRobotAddress(in, out, 0, &address), 0);
  EXPECT_EQ(address, 3456);
  const std::string shown = readAll(out);
  const std::string prompt = "\r\nInsert the robot0 address: ";
  // Searching backwards from position 0 can only match at position 0, so this checks that the
  // output starts with the prompt.
  EXPECT_EQ(shown.rfind(prompt, 0), 0u);
  size_t prompts = 0;
  for (size_t at = shown.find(prompt); at != std::string::npos; at = shown.find(prompt, at + 1)) ++prompts;
  EXPECT_EQ(prompts, 5u) << shown;
  EXPECT_NE(shown.find("No address typed"), std::string::npos);
  EXPECT_NE(shown.find("0 means no robot"), std::string::npos);
  // What follows the address stays unread, for the key tests.
  EXPECT_EQ(std::fgetc(in), 'q');
  std::fclose(in);
  std::fclose(out);
}

TEST(RobotAddressInput, EndOfInputBeforeAnAddressEndsTheDialogue) {
  for (const char* text : {"", "abc\n", "34"}) {
    SCOPED_TRACE(text);
    std::FILE* in = inputOf(text);
    std::FILE* out = std::tmpfile();
    int address = 0;
    const int result = readRobotAddress(in, out, 0, &address);
    // A last line without its end of line still counts when it is an address.
    EXPECT_EQ(result, std::strcmp(text, "34") == 0 ? 0 : 1);
    std::fclose(in);
    std::fclose(out);
  }
}

// One prompt per robot with its index, in order; with one robot exactly the one
// prompt. An address given for an earlier robot is refused and asked for again.
TEST(RobotAddressInput, EachRobotIsAskedForInTurnAndNoAddressIsTakenTwice) {
  const struct {
    const char* name;
    unsigned int count;
    const char* typed;
    std::vector<int> addresses;
    const char* shown;
  } cases[] = {
      {"one robot", 1, "3456\n", {3456}, "\r\nInsert the robot0 address: "},
      {"three robots", 3, "3456\n3458\n3457\n", {3456, 3458, 3457},
       "\r\nInsert the robot0 address: \r\nInsert the robot1 address: \r\nInsert the robot2 address: "},
      {"a repeated address", 2, "3456\n3456\n3457\n", {3456, 3457},
       "\r\nInsert the robot0 address: \r\nInsert the robot1 address: "
       "Robot 0 has that address already: each robot needs its own."
       "\r\nInsert the robot1 address: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* in = inputOf(c.typed);
    std::FILE* out = std::tmpfile();
    std::vector<int> addresses(c.count, 0);
    EXPECT_EQ(readRobotAddresses(in, out, c.count, addresses.data()), 0);
    EXPECT_EQ(addresses, c.addresses);
    // The typed text is not echoed into this file, so successive prompts stand back to back.
    EXPECT_EQ(readAll(out), c.shown);
    std::fclose(in);
    std::fclose(out);
  }
  // The input ends before the last robot's address.
  std::FILE* in = inputOf("3456\n");
  std::FILE* out = std::tmpfile();
  int addresses[2] = {0, 0};
  EXPECT_EQ(readRobotAddresses(in, out, 2, addresses), 1);
  std::fclose(in);
  std::fclose(out);
}

}  // namespace
