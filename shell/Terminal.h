// Terminal session for the running program: puts the terminal (when standard input
// is one) in non-canonical, no-echo mode and restores it on every way out: normal
// return, std::exit, and the fatal signals the program handles.
//
// The comments describe the POSIX body (posix/); the Windows body (win/) keeps the
// same meaning with the console API, and its differences are noted per function.
#pragma once

namespace terminal {

// Sizes the console to 100 columns by 40 lines, as the status screen expects, when
// standard output is a terminal or console; output to a file or pipe gets nothing.
// Called once, before the address is read. On Windows it also switches on the
// console's escape-sequence processing where there is one (undone by restore()),
// and makes a piped standard input unbuffered and binary, so that the bytes after
// the address stay in the pipe, where the key tests look for them.
void sizeConsole();

// Switches standard input to non-canonical, no-echo, non-blocking reading. Safe to
// call more than once; does nothing to a pipe or file except make reads non-blocking.
// On a terminal, reads are made non-blocking through the terminal settings alone
// (VMIN = VTIME = 0), never O_NONBLOCK: the terminal's file description is shared
// with standard output, whose writes must keep blocking. The key tests call this
// themselves when it has not been called, so they never block.
void enterKeyMode();

// Restores the terminal settings and file flags saved by enterKeyMode(), and makes
// standard output blocking again should a signal have come between the two calls
// below. Async-signal-safe, so a signal handler may call it. Does nothing when
// nothing was changed.
void restore();

// Output that must never hold up the control loop (the status screen): between
// these two calls a write to standard output that cannot be taken at once (a pipe
// nobody reads, a stalled remote terminal) fails instead of waiting, and what it
// held is dropped. endNonBlockingOutput flushes standard output, makes it blocking
// again and returns true when everything written since the begin went out.
void beginNonBlockingOutput();
bool endNonBlockingOutput();
// Draws a screen of lines, each ended by "\r\n", over the screen drawn before it:
// from the top left corner, erasing the rest of each line (so a shorter value leaves
// nothing of a longer one behind) and then linesBefore - (lines of text) more lines,
// those of the last screen no longer shown. Never waits for standard output (a pipe
// nobody reads, a stalled remote terminal): what it cannot take at once is dropped.
// True when all of it went out. On POSIX it is one write with no change of the
// descriptor's flags; on Windows it flushes as beginNonBlockingOutput does.
bool drawScreenInPlace(const char* text, int linesBefore);
// Flushes standard output at the end of a run, waiting at most timeoutMs [ms] for it
// to take the bytes; what it has not taken by then is dropped, so a program whose
// output nobody reads still ends (the robot is stopped before this).
void flushOutputWithin(int timeoutMs);
// Makes standard output blocking again if beginNonBlockingOutput left it otherwise.
// Async-signal-safe.
//
// Windows has no non-blocking mode for a pipe or console handle, so there the four
// calls above only flush and report success: a pipe nobody reads can still hold up
// the status screen's write, and with it the control loop.
void restoreOutputFlags();

// True once standard input, a terminal, has hung up (the terminal went away). The
// key tests notice it; the program then ends as on SIGHUP.
bool inputHungUp();

// Waits at most timeoutMs milliseconds for a byte on standard input alone (the main
// loop's wait, InputWait.h, watches the keys together with the tracking socket). Returns
// true when one is ready, or a key byte has already been taken in and not yet
// sampled. Once a piped input has ended it only waits.
bool waitForKeyInput(int timeoutMs);

// True when a key byte has been taken in and not yet sampled. Reads nothing.
bool keyBytesPending();

// File descriptor the key tests read from (standard input), for poll()-based waits;
// -1 once a pipe or file on standard input has reached its end, since a hung-up
// descriptor would wake every wait at once. Always -1 on Windows, where the main
// loop samples the keys after each bounded wait instead.
int keyInputFd();

}  // namespace terminal
