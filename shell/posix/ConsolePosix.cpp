// Cursor placement and clearing with ANSI/VT100 escape sequences on standard output.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Terminal.h"
#include "Utility.h"

void curPos(int x, int y) {
  // Console coordinates are signed 16-bit values; a coordinate that is negative
  // after the cut names no cell, so the cursor stays where it is.
  const std::int16_t column = static_cast<std::int16_t>(x);
  const std::int16_t row = static_cast<std::int16_t>(y);
  if (column < 0 || row < 0) return;
  // The sequence counts rows and columns from 1.
  std::printf("\x1b[%d;%dH", row + 1, column + 1);
  std::fflush(stdout);
}

void clearTerminal() {
  // Erase the screen, then home the cursor, as a console clear does.
  std::fputs("\x1b[2J\x1b[H", stdout);
  std::fflush(stdout);
}

void clearLineRest() { std::fputs("\x1b[K", stdout); }

// ---- Output that never blocks ----
// O_NONBLOCK belongs to the open file description, which standard output shares
// with the terminal's other users, so it is set only for the few writes of one
// screen and cleared at once afterwards (and by terminal::restore should a signal end
// the program in between).
namespace {
volatile std::sig_atomic_t outputFlagsChanged = 0;
volatile std::sig_atomic_t savedOutputFlags = 0;
}  // namespace

namespace terminal {

// Only a terminal understands the resize sequence; written into a file or pipe it
// is just noise.
void sizeConsole() {
  if (isatty(STDOUT_FILENO) != 1) return;
  std::fputs("\x1b[8;40;100t", stdout);
  std::fflush(stdout);
}

void beginNonBlockingOutput() {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags == -1 || (flags & O_NONBLOCK) != 0) return;
  savedOutputFlags = flags;
  outputFlagsChanged = 1;
  fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
}

bool endNonBlockingOutput() {
  // A flush that fails drops the buffered bytes rather than keeping them for a
  // later, blocking write.
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  std::clearerr(stdout);
  restoreOutputFlags();
  return written;
}

namespace {

// The screen's bytes, built whole so that one write draws them.
std::string screenBytes;

// What a pipe takes in one write without waiting when poll says it has room (one
// page), and more than a terminal with room ever refuses.
const std::size_t kWriteChunk = 4096;

// Writes the bytes as far as standard output takes them without waiting: each chunk
// only after poll says there is room, so the descriptor can stay blocking.
bool writeWithoutWaiting(const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) return false;
    const std::size_t chunk = length - done < kWriteChunk ? length - done : kWriteChunk;
    const ssize_t n = write(STDOUT_FILENO, bytes + done, chunk);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool drawScreenInPlace(const char* text, int linesBefore) {
  // Whatever stdio holds goes out first, in order, and only if it can at once.
  if (std::fflush(stdout) != 0) {
    std::clearerr(stdout);
    return false;
  }
  screenBytes.assign("\x1b[1;1H");
  int lines = 0;
  const char* line = text;
  while (const char* end = std::strstr(line, "\r\n")) {
    screenBytes.append(line, static_cast<std::size_t>(end - line));
    screenBytes.append("\x1b[K\r\n");
    line = end + 2;
    ++lines;
  }
  for (int k = lines; k < linesBefore; ++k) screenBytes.append("\x1b[K\r\n");
  return writeWithoutWaiting(screenBytes.data(), screenBytes.size());
}

void flushOutputWithin(int timeoutMs) {
  struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  if (poll(&out, 1, timeoutMs) == 1) {
    std::fflush(stdout);
    return;
  }
  beginNonBlockingOutput();
  endNonBlockingOutput();
}

void restoreOutputFlags() {
  if (outputFlagsChanged == 0) return;
  fcntl(STDOUT_FILENO, F_SETFL, static_cast<int>(savedOutputFlags));
  outputFlagsChanged = 0;
}

}  // namespace terminal
