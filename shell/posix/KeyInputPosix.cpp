// Terminal key mode and the two operator keys, read from standard input.
//
// A terminal cannot be asked whether a key is held down, so a key counts as pressed
// at a sample when its byte has arrived since that key's previous sample. Each key
// keeps its own flag: reading input for one key must not lose the other key's byte.
//
// Bytes are read through stdio (getc) because main reads the address with stdio,
// and whatever the operator typed after the address may already sit in stdin's
// buffer.
//
// Reads never block. On a terminal that comes from VMIN = 0 and VTIME = 0, not from
// O_NONBLOCK: the terminal's open file description is usually shared with standard
// output (and the parent shell), and a non-blocking description would make writes
// of the status screen fail with EAGAIN and lose output. On a pipe or file,
// O_NONBLOCK is set on standard input, whose description is not standard output's.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "KeySource.h"
#include "Shutdown.h"
#include "Terminal.h"
#include "Utility.h"

namespace {

const int kStdinFd = 0;
// Bytes taken from the input per sample at most, so a flood of input (or an
// endless file) cannot hold the main loop.
const int kMaxBytesPerSample = 1024;

// Saved settings, read by restore() from a signal handler too.
struct termios savedTermios;
volatile std::sig_atomic_t termiosSaved = 0;
int savedFileFlags = 0;
volatile std::sig_atomic_t fileFlagsSaved = 0;
volatile std::sig_atomic_t keyModeActive = 0;

bool atexitRegistered = false;
bool inputIsTerminal = false;
// A pipe or file reached its end; a terminal never does (in non-canonical mode a
// read of 0 bytes only means nothing is waiting).
bool inputEnded = false;

// The terminal went away (its far end closed without a SIGHUP reaching us). Its
// reads then end at once forever, so the key tests would report nothing while every
// wait on it woke at once.
bool hungUp = false;

bool qSeen = false;
bool spaceSeen = false;

extern "C" void restoreAtExit() { terminal::restore(); }

// A terminal read that gave nothing: either nothing is waiting (VMIN = 0) or the
// terminal is gone, which only poll() or a read error tells apart. Gone, it ends the
// run as SIGHUP would: the robot is stopped first.
void checkTerminalHangUp() {
  struct pollfd fd = {kStdinFd, POLLIN, 0};
  const bool readFailed = std::ferror(stdin) != 0;
  const bool pollSaysGone =
      poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (!readFailed && !pollSaysGone) return;
  hungUp = true;
  shutdown_request::request(SIGHUP);
}

void noteByte(int c) {
  if (c == 'q' || c == 'Q') {
    qSeen = true;
  } else if (c == ' ') {
    spaceSeen = true;
  }
}

// Moves every byte waiting now (in stdio's buffer or in the descriptor) into the
// per-key flags.
void collectInput() {
  if (keyModeActive == 0) terminal::enterKeyMode();
  for (int i = 0; i < kMaxBytesPerSample; ++i) {
    const int c = std::getc(stdin);
    if (c == EOF) {
      // End of a pipe or file, or nothing waiting (EAGAIN, or a 0-byte read of the
      // terminal). stdio keeps end-of-file sticky, so the state is cleared for the
      // next sample to read again.
      if (inputIsTerminal) {
        checkTerminalHangUp();
      } else if (std::feof(stdin) != 0) {
        inputEnded = true;
      }
      std::clearerr(stdin);
      return;
    }
    inputEnded = false;
    noteByte(c);
  }
}

}  // namespace

namespace terminal {

void enterKeyMode() {
  if (!atexitRegistered) {
    atexitRegistered = true;
    std::atexit(restoreAtExit);
  }
  inputIsTerminal = isatty(kStdinFd) == 1;
  // Standard input is looked at anew: an end seen on an earlier input says nothing
  // about this one.
  inputEnded = false;
  hungUp = false;
  if (inputIsTerminal) {
    if (termiosSaved == 0) {
      if (tcgetattr(kStdinFd, &savedTermios) != 0) return;
      termiosSaved = 1;
    }
    struct termios keyMode = savedTermios;
    // ISIG stays on, so Ctrl-C still raises SIGINT and the program shuts down cleanly.
    keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Without IXON a stray Ctrl-S cannot freeze the terminal's output: the status
    // screen's writes would then block the control loop while the robot keeps its
    // last wheel speeds.
    keyMode.c_iflag &= static_cast<tcflag_t>(~IXON);
    // Nor can Ctrl-Z suspend the program: stopped, it could not stop the robot,
    // which would drive on with its last commands. Ctrl-C still ends it cleanly.
    keyMode.c_cc[VSUSP] = _POSIX_VDISABLE;
    keyMode.c_cc[VMIN] = 0;
    keyMode.c_cc[VTIME] = 0;
    // TCSANOW keeps bytes typed ahead; they may be a key press.
    tcsetattr(kStdinFd, TCSANOW, &keyMode);
  } else {
    const int flags = fcntl(kStdinFd, F_GETFL);
    if (flags == -1) return;
    if (fileFlagsSaved == 0) {
      savedFileFlags = flags;
      fileFlagsSaved = 1;
    }
    fcntl(kStdinFd, F_SETFL, flags | O_NONBLOCK);
  }
  keyModeActive = 1;
}

// Only async-signal-safe calls (tcsetattr, fcntl) here.
void restore() {
  if (termiosSaved != 0) {
    tcsetattr(kStdinFd, TCSANOW, &savedTermios);
    termiosSaved = 0;
  }
  if (fileFlagsSaved != 0) {
    fcntl(kStdinFd, F_SETFL, savedFileFlags);
    fileFlagsSaved = 0;
  }
  restoreOutputFlags();
  keyModeActive = 0;
}

bool waitForKeyInput(int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = 0;
  collectInput();
  if (qSeen || spaceSeen) return true;
  if (inputEnded || hungUp) {
    // Nothing can arrive any more; wait out the time instead of reporting the
    // hang-up as input, which would make a waiting loop spin.
    poll(nullptr, 0, timeoutMs);
    return false;
  }
  struct pollfd fd = {kStdinFd, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  return (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool keyBytesPending() { return qSeen || spaceSeen; }

int keyInputFd() { return inputEnded || hungUp ? -1 : kStdinFd; }

bool inputHungUp() { return hungUp; }

}  // namespace terminal

namespace key_source {

unsigned char platformQKeyPressed() {
  collectInput();
  const bool pressed = qSeen;
  qSeen = false;
  return pressed ? 1 : 0;
}

unsigned char platformSpaceKeyPressed() {
  collectInput();
  const bool pressed = spaceSeen;
  spaceSeen = false;
  return pressed ? 1 : 0;
}

}  // namespace key_source
