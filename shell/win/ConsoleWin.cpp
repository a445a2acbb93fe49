// Cursor placement, clearing and sizing through the Windows console API on standard
// output. When standard output is not a console (a pipe or file) only the text is
// written: no positions, no clearing, no sizing, so a log of the run holds nothing
// but what was printed.
//
// stdio buffers what the status screen prints, while the console calls act on the
// console at once; every call here therefore flushes stdout first, so text and
// cursor moves reach the console in the order they were made.
#include "ConsoleWin.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../Terminal.h"
#include "../Utility.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

const SHORT kColumns = 100;
const SHORT kLines = 40;

// The output mode found at start, given back on every way out.
std::atomic<DWORD> savedOutputMode{0};
std::atomic<bool> outputModeSaved{false};

HANDLE outputHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

extern "C" void restoreOutputModeAtExit() { win_console::restoreOutputMode(); }

// The console behind standard output, flushed, or nullptr when there is none.
HANDLE flushedConsole() {
  const HANDLE out = outputHandle();
  if (!win_console::isConsole(out)) return nullptr;
  std::fflush(stdout);
  return out;
}

// Fills count cells from start with blanks in the current colours.
void blankCells(HANDLE out, const CONSOLE_SCREEN_BUFFER_INFO& info, COORD start, DWORD count) {
  DWORD written = 0;
  FillConsoleOutputCharacterA(out, ' ', count, start, &written);
  FillConsoleOutputAttribute(out, info.wAttributes, count, start, &written);
}

}  // namespace

namespace win_console {

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void restoreOutputMode() {
  if (!outputModeSaved.exchange(false)) return;
  SetConsoleMode(outputHandle(), savedOutputMode.load());
}

}  // namespace win_console

void curPos(int x, int y) {
  // Console coordinates are signed 16-bit values; a coordinate that is negative
  // after the cut names no cell, so the cursor stays where it is.
  const std::int16_t column = static_cast<std::int16_t>(x);
  const std::int16_t row = static_cast<std::int16_t>(y);
  if (column < 0 || row < 0) return;
  const HANDLE out = flushedConsole();
  if (out == nullptr) return;
  COORD position;
  position.X = column;
  position.Y = row;
  SetConsoleCursorPosition(out, position);
}

void clearTerminal() {
  const HANDLE out = flushedConsole();
  if (out == nullptr) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info) == 0) return;
  COORD home;
  home.X = 0;
  home.Y = 0;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  blankCells(out, info, home, cells);
  SetConsoleCursorPosition(out, home);
}

void clearLineRest() {
  const HANDLE out = flushedConsole();
  if (out == nullptr) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info) == 0) return;
  if (info.dwCursorPosition.X >= info.dwSize.X) return;
  // Filling leaves the cursor where it is, as the erase sequence does.
  blankCells(out, info, info.dwCursorPosition,
             static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X));
}

namespace terminal {

void sizeConsole() {
  win_console::prepareStandardInput();
  const HANDLE out = flushedConsole();
  if (out == nullptr) return;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode) != 0 && !outputModeSaved.load()) {
    savedOutputMode = mode;
    outputModeSaved = true;
    // The console outlives the program and goes back to the shell: its mode is given
    // back also on the ways out that end before the key mode (and its restore) began,
    // such as the end of input at the address prompt.
    std::atexit(restoreOutputModeAtExit);
    // Consoles that know escape sequences then render any the text carries; older
    // ones refuse the flag, which is harmless since the cursor and clearing calls
    // above do not depend on it.
    SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info) == 0) return;
  // The window must always fit inside the buffer: shrink it to the top left corner
  // first, then size the buffer, then open the window over the whole buffer. A
  // screen too small for 100 x 40 refuses the last step and keeps the small window.
  SMALL_RECT corner;
  corner.Left = 0;
  corner.Top = 0;
  corner.Right = 0;
  corner.Bottom = 0;
  SetConsoleWindowInfo(out, TRUE, &corner);
  COORD size;
  size.X = kColumns;
  size.Y = kLines;
  SetConsoleScreenBufferSize(out, size);
  SMALL_RECT window;
  window.Left = 0;
  window.Top = 0;
  window.Right = kColumns - 1;
  window.Bottom = kLines - 1;
  SetConsoleWindowInfo(out, TRUE, &window);
}

// No non-blocking writes exist for Windows pipes and consoles (see Terminal.h), so
// these only flush, and a screen counts as drawn when the flush succeeded.
void beginNonBlockingOutput() { std::fflush(stdout); }

bool endNonBlockingOutput() {
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  std::clearerr(stdout);
  return written;
}

bool drawScreenInPlace(const char* text, int linesBefore) {
  beginNonBlockingOutput();
  curPos(0, 0);
  int lines = 0;
  const char* line = text;
  while (const char* end = std::strstr(line, "\r\n")) {
    std::fwrite(line, 1, static_cast<std::size_t>(end - line), stdout);
    clearLineRest();
    std::fputs("\r\n", stdout);
    line = end + 2;
    ++lines;
  }
  for (int k = lines; k < linesBefore; ++k) {
    clearLineRest();
    std::fputs("\r\n", stdout);
  }
  return endNonBlockingOutput();
}

void flushOutputWithin(int timeoutMs) {
  (void)timeoutMs;
  std::fflush(stdout);
}

// Nothing to give back: the output's mode is restored by restore().
void restoreOutputFlags() {}

}  // namespace terminal
