// Cursor placement and clearing with ANSI/VT100 escape sequences on standard output.
#include <cstdint>
#include <cstdio>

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
