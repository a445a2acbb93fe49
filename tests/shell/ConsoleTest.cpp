/*
 * Checks the exact bytes the console helpers write by pointing descriptor 1 at a temporary file
 * while they run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Utility.h"

namespace {

// Runs fn with standard output sent to a temporary file and returns what it wrote.
template <typename Fn>
std::string captureStdout(Fn fn) {
  // Text buffered earlier must leave now, or it would land in the captured file.
  std::fflush(stdout);
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "<no tmpfile>";
  const int saved = dup(1);
  dup2(fileno(file), 1);
  fn();
  // Flushed before descriptor 1 is switched back, otherwise the captured text would reach the real
  // output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  std::rewind(file);
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

TEST(Console, CursorPositionIsOneBasedEscapeWithCoordinatesCutTo16Bits) {
  struct Row {
    const char* name;
    int x, y;
    const char* expected;
  };
  // Coordinates keep their low 16 bits, read as signed: 0x10002 becomes 2, hence column 3, while
  // 0x8000 becomes -32768 and prints nothing.
  const Row rows[] = {
      {"top left", 0, 0, "\x1b[1;1H"},
      {"column before row in the arguments", 3, 5, "\x1b[6;4H"},
      {"high bits dropped", 0x10000 + 2, 0x30000 + 1, "\x1b[2;3H"},
      {"negative column names no cell", -1, 0, ""},
      {"negative after the cut", 0x8000, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(captureStdout([&] { curPos(r.x, r.y); }), r.expected);
  }
}

TEST(Console, ClearErasesScreenAndHomesCursor) {
  EXPECT_EQ(captureStdout([] { clearTerminal(); }), "\x1b[2J\x1b[H");
}

}  // namespace
