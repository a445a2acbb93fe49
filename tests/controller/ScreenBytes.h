// The console's own bytes for the status screen tests: what the cursor move to the
// top left and the erase of a line's rest write, and a screen line as drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Utility.h"

inline std::string cursorHome() {
  testing::internal::CaptureStdout();
  curPos(0, 0);
  return testing::internal::GetCapturedStdout();
}

inline std::string eraseRest() {
  testing::internal::CaptureStdout();
  clearLineRest();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// A screen line as drawn: its text, the erase of the rest of the line, CR LF.
inline std::string drawnLine(const std::string& text) { return text + eraseRest() + "\r\n"; }
