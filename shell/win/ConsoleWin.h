// What the Windows console and key bodies share: the one <windows.h> include with
// its trimming macros, and the console output mode that the key body's
// terminal::restore() gives back.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace win_console {

// True when the handle is a console (screen buffer or input), not a pipe, file or
// the NUL device: only a console answers GetConsoleMode.
bool isConsole(HANDLE handle);

// Restores the output mode sizeConsole() changed (escape-sequence processing).
// Safe from the console control handler's thread.
void restoreOutputMode();

// Makes a standard input that is not a console unbuffered and binary (see
// terminal::sizeConsole()). Must run before anything reads standard input.
void prepareStandardInput();

}  // namespace win_console
