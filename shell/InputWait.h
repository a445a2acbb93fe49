// The one wait of the program's loops: sleep until the tracking socket or the
// operator's keyboard has something to read, another thread wakes it, or the time
// is up, instead of spinning.
//
// The portable part (InputWait.cpp) is the seam that tests replace to run in fake
// time; the platform bodies (posix/, win/) do the waiting.
#pragma once

#include <cstdint>
#include <functional>

namespace input_wait {

// An OS socket as the wait takes it: a file descriptor on POSIX, a SOCKET on Windows.
using NativeSocket = std::uintptr_t;
// No socket to watch (-1 as a descriptor, INVALID_SOCKET on Windows).
const NativeSocket kNoSocket = ~static_cast<NativeSocket>(0);

// What a wait found readable, as bits.
const unsigned kTrackingReadable = 1;
const unsigned kKeyboardReadable = 2;
// wake() was called since the last wait returned it.
const unsigned kWoken = 4;

// Waits at most timeoutMs [ms] (0 or less: only looks) for the socket (kNoSocket:
// none) and, when watchKeyboard, the operator's keys on standard input. Returns the
// readable bits: a hang-up or error counts as readable (the next read reports it), a
// key byte already taken in but not yet sampled counts as a readable keyboard, and 0
// means the time ran out or a signal interrupted the wait (the caller decides whether
// to wait on).
unsigned waitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs);

// Ends the wait now in progress, or the next one, with kWoken. Any thread may call
// it, as often as it likes (wakes before the wait takes them count as one); also
// safe in a signal handler once the wait has run once. For threads that have
// something for the main loop: the radio call watcher, a message-broker client.
void wake();

// Installs a replacement wait (not for production use); an empty function restores
// the platform's.
using WaitFn = std::function<unsigned(NativeSocket socket, bool watchKeyboard, int timeoutMs)>;
void setWaitSource(WaitFn wait);

// The platform's bodies, behind the seam: the wait (which also returns kWoken when
// the platform's wake came), and the wake itself.
unsigned platformWaitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs);
void platformWake();
// Makes ready what platformWake needs; called once, before the first wait.
void preparePlatformWake();

}  // namespace input_wait
