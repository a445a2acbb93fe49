// Terminal session for the running program: puts the terminal (when standard input
// is one) in non-canonical, no-echo mode and restores it on every way out: normal
// return, std::exit, and the fatal signals the program handles.
#pragma once

namespace terminal {

// Switches standard input to non-canonical, no-echo, non-blocking reading. Safe to
// call more than once; does nothing to a pipe or file except make reads non-blocking.
void enterKeyMode();

// Restores the terminal settings saved by enterKeyMode(). Async-signal-safe, so a
// signal handler may call it. Does nothing when nothing was changed.
void restore();

// Waits at most timeoutMs milliseconds for a byte on standard input (for the main
// loop's bounded wait). Returns true when one is ready.
bool waitForKeyInput(int timeoutMs);

// File descriptor the key tests read from (standard input), for poll()-based waits.
int keyInputFd();

}  // namespace terminal
