// Key mode and the two operator keys on Windows.
//
// On a console a key counts as pressed while it is held down, tested on the key's
// state, which reading does not consume. GetKeyState would follow this thread's
// message queue, which a console program does not have, so its answer would never
// change; GetAsyncKeyState reads the keyboard itself, but for every window on the
// desktop, so it counts only while this console is the foreground window: a q typed
// into an editor must not stop the robot. The key-down records the console queues
// (it queues them only while it has the focus) count as well, so that a tap during
// an identification, when the keys are not sampled, is still seen afterwards;
// reading them also keeps them from reaching the shell after the program ends.
//
// On a pipe or file, as on POSIX, a key counts when its byte has arrived since that
// key's previous sample; each key keeps its own flag. A pipe is asked how many bytes
// it holds before it is read, so a read never blocks, and its end means no more keys.
// A pipe that cannot be asked (Wine, for one, refuses PeekNamedPipe on a pipe it maps
// to a host pipe) is read by a thread of its own instead, whose blocking reads leave
// the main loop free; that thread sets the same flags.
// These reads go to the handle, not through stdio: sizeConsole() made a piped
// standard input unbuffered and binary, so stdio holds nothing back after the
// address line.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "../KeySource.h"
#include "../Shutdown.h"
#include "../Terminal.h"
#include "../Utility.h"
#include "ConsoleWin.h"

namespace {

// Virtual-key codes of the two keys.
const int kVirtualKeyQ = 0x51;
const int kVirtualKeySpace = 0x20;
// The high-order bit of a key's 16-bit state: held down.
const unsigned kKeyDownBit = 0x8000u;
// What a closing console is recorded as, as SIGHUP on POSIX.
const int kHangUpSignal = 1;
// Bytes taken from the input per sample at most, so a flood of input (or an endless
// file) cannot hold the main loop.
const DWORD kMaxBytesPerSample = 1024;
// Slice of a key wait [ms]: the held state cannot be waited on, only sampled.
const DWORD kKeyWaitSliceMs = 10;

enum class InputKind { Unknown, Console, Pipe, File, Other };

InputKind inputKind = InputKind::Unknown;
// Saved console input mode, read by restore() from the control handler's thread too.
std::atomic<DWORD> savedInputMode{0};
std::atomic<bool> inputModeSaved{false};
std::atomic<bool> keyModeActive{false};
bool atexitRegistered = false;

// A pipe or file reached its end.
std::atomic<bool> inputEnded{false};
// The console itself went away.
bool hungUp = false;
// The pipe is read by pipeReader() rather than peeked at.
bool readerThreadStarted = false;

// Atomics, since the pipe's reader thread may set them.
std::atomic<bool> qSeen{false};
std::atomic<bool> spaceSeen{false};

extern "C" void restoreAtExit() { terminal::restore(); }

HANDLE inputHandle() { return GetStdHandle(STD_INPUT_HANDLE); }

InputKind classifyInput(HANDLE in) {
  if (win_console::isConsole(in)) return InputKind::Console;
  switch (GetFileType(in)) {
    case FILE_TYPE_PIPE:
      return InputKind::Pipe;
    case FILE_TYPE_DISK:
      return InputKind::File;
    default:
      // The NUL device and the like: no key will ever come.
      return InputKind::Other;
  }
}

void noteByte(char c) {
  if (c == 'q' || c == 'Q') {
    qSeen = true;
  } else if (c == ' ') {
    spaceSeen = true;
  }
}

// Reads the pipe that cannot be peeked at until its end; the process's exit ends the
// thread should the pipe stay open.
DWORD WINAPI pipeReader(LPVOID handle) {
  char buffer[256];
  for (;;) {
    DWORD got = 0;
    if (ReadFile(static_cast<HANDLE>(handle), buffer, sizeof buffer, &got, nullptr) == 0 || got == 0) {
      inputEnded = true;
      return 0;
    }
    for (DWORD i = 0; i < got; ++i) noteByte(buffer[i]);
  }
}

void startPipeReader(HANDLE in) {
  readerThreadStarted = true;
  const HANDLE thread = CreateThread(nullptr, 0, pipeReader, in, 0, nullptr);
  if (thread == nullptr) {
    inputEnded = true;
    return;
  }
  CloseHandle(thread);
}

bool consoleIsForeground() {
  const HWND console = GetConsoleWindow();
  if (console == nullptr) return false;
  const HWND foreground = GetForegroundWindow();
  // A console hosted in a terminal application has a stand-in window owned by the
  // terminal's own window, which is the one in the foreground.
  return foreground == console || foreground == GetAncestor(console, GA_ROOTOWNER);
}

bool keyHeld(int virtualKey) {
  if (inputKind != InputKind::Console || !consoleIsForeground()) return false;
  const unsigned state = static_cast<unsigned short>(GetAsyncKeyState(virtualKey));
  return (state & kKeyDownBit) != 0;
}

// Takes the console's queued input records, never waiting for more.
void collectConsoleInput(HANDLE in) {
  DWORD pending = 0;
  if (GetNumberOfConsoleInputEvents(in, &pending) == 0) {
    // The console is gone; end the run as a closed console window would.
    hungUp = true;
    shutdown_request::request(kHangUpSignal);
    return;
  }
  INPUT_RECORD records[64];
  DWORD taken = 0;
  while (pending > 0 && taken < kMaxBytesPerSample) {
    DWORD got = 0;
    const DWORD want = pending < 64 ? pending : 64;
    if (ReadConsoleInputA(in, records, want, &got) == 0 || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown != 0) {
        noteByte(records[i].Event.KeyEvent.uChar.AsciiChar);
      }
    }
    taken += got;
    if (GetNumberOfConsoleInputEvents(in, &pending) == 0) return;
  }
}

void collectPipeOrFileInput(HANDLE in) {
  char buffer[256];
  DWORD taken = 0;
  while (taken < kMaxBytesPerSample) {
    DWORD want = sizeof buffer;
    if (inputKind == InputKind::Pipe) {
      DWORD available = 0;
      if (PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
          startPipeReader(in);
        } else {
          // The writer closed its end (or the pipe failed): no more keys.
          inputEnded = true;
        }
        return;
      }
      if (available == 0) return;
      if (available < want) want = available;
    }
    DWORD got = 0;
    if (ReadFile(in, buffer, want, &got, nullptr) == 0 || got == 0) {
      // The end of a file, or of a pipe whose writer just went away.
      inputEnded = true;
      return;
    }
    inputEnded = false;
    for (DWORD i = 0; i < got; ++i) noteByte(buffer[i]);
    taken += got;
  }
}

// Moves every key waiting now into the per-key flags.
void collectInput() {
  if (!keyModeActive.load()) terminal::enterKeyMode();
  const HANDLE in = inputHandle();
  switch (inputKind) {
    case InputKind::Console:
      if (!hungUp) collectConsoleInput(in);
      break;
    case InputKind::Pipe:
      // A broken pipe stays broken; a pipe with its own reader needs nothing here.
      if (!inputEnded && !readerThreadStarted) collectPipeOrFileInput(in);
      break;
    case InputKind::File:
      // A file may still grow, as on POSIX.
      collectPipeOrFileInput(in);
      break;
    default:
      break;
  }
}

}  // namespace

namespace win_console {

void prepareStandardInput() {
  if (win_console::isConsole(inputHandle())) return;
  // Unbuffered, stdio reads the address byte by byte and stops after its line end;
  // binary, it keeps no byte back to see whether a carriage return has a line feed
  // after it. Everything typed after the address thus stays for the key tests.
  _setmode(_fileno(stdin), _O_BINARY);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
}

}  // namespace win_console

namespace terminal {

void enterKeyMode() {
  if (!atexitRegistered) {
    atexitRegistered = true;
    std::atexit(restoreAtExit);
  }
  const HANDLE in = inputHandle();
  inputKind = classifyInput(in);
  // Standard input is looked at anew: an end seen on an earlier input says nothing
  // about this one.
  // A pipe's reader thread, once started, keeps reading and reports the end itself.
  if (!readerThreadStarted) inputEnded = inputKind == InputKind::Other;
  hungUp = false;
  if (inputKind == InputKind::Console) {
    DWORD mode = 0;
    if (!inputModeSaved.load()) {
      if (GetConsoleMode(in, &mode) == 0) return;
      savedInputMode = mode;
      inputModeSaved = true;
    }
    // Processed input stays on, so Ctrl-C still reaches the control handler and the
    // program shuts down cleanly.
    mode = savedInputMode.load() & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    SetConsoleMode(in, mode);
  }
  keyModeActive = true;
}

// Called from the console control handler's thread too; touches only the saved
// modes, which are atomics.
void restore() {
  if (inputModeSaved.exchange(false)) SetConsoleMode(inputHandle(), savedInputMode.load());
  win_console::restoreOutputMode();
  keyModeActive = false;
}

bool waitForKeyInput(int timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG limit = timeoutMs < 0 ? 0 : static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    collectInput();
    if (qSeen || spaceSeen || keyHeld(kVirtualKeyQ) || keyHeld(kVirtualKeySpace)) return true;
    // A shutdown ends the wait, as a signal ends the POSIX poll.
    if (shutdown_request::requested()) return false;
    const ULONGLONG elapsed = GetTickCount64() - start;
    if (elapsed >= limit) return false;
    const ULONGLONG left = limit - elapsed;
    Sleep(left < kKeyWaitSliceMs ? static_cast<DWORD>(left) : kKeyWaitSliceMs);
  }
}

bool keyBytesPending() { return qSeen || spaceSeen; }

int keyInputFd() { return -1; }

bool inputHungUp() { return hungUp; }

}  // namespace terminal

namespace key_source {

unsigned char platformQKeyPressed() {
  collectInput();
  const bool pressed = qSeen.exchange(false) || keyHeld(kVirtualKeyQ);
  return pressed ? 1 : 0;
}

unsigned char platformSpaceKeyPressed() {
  collectInput();
  const bool pressed = spaceSeen.exchange(false) || keyHeld(kVirtualKeySpace);
  return pressed ? 1 : 0;
}

}  // namespace key_source
