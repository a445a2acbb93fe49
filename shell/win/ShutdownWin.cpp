// The console control handler for an orderly shutdown on Windows. Windows runs the
// handler on a thread of its own, so the records are atomics. As with the POSIX
// signals: the first event is only recorded and the program's loops stop the robot;
// a second only says the stop is under way; a third means the shutdown is stuck, so
// the process ends at once after putting the console back.
//
// Closing the console window, logging off and shutting down differ: Windows ends
// the process as soon as the handler returns (and after about 5 s in any case), so
// for these the handler waits, at most 4 s, until main reports the robot stopped.
#include <atomic>
#include <cstdlib>

#include "../Shutdown.h"
#include "../ShutdownRecord.h"
#include "../Terminal.h"
#include "ConsoleWin.h"

namespace {

// The numbers the events are recorded as, those of the POSIX signals they stand for
// (SIGBREAK is the C runtime's number for Ctrl-Break).
const int kSignalHangUp = 1;
const int kSignalInterrupt = 2;
const int kSignalBreak = 21;
// Longest wait of a closing console's handler for the robot's stop [ms].
const DWORD kStopWaitMs = 4000;

using shutdown_request::requestedSignal;
using shutdown_request::signalsSeen;
// Set by shutdownFinished(); manual reset, so every waiting handler sees it.
HANDLE stopFinished = nullptr;

void writeNote() {
  static const char kNote[] = "\r\nStopping the robot; press Ctrl-C once more to end at once.\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kNote, sizeof kNote - 1, &written, nullptr);
}

BOOL WINAPI onControlEvent(DWORD event) {
  int signalNumber = 0;
  bool processEndsOnReturn = false;
  switch (event) {
    case CTRL_C_EVENT:
      signalNumber = kSignalInterrupt;
      break;
    case CTRL_BREAK_EVENT:
      signalNumber = kSignalBreak;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signalNumber = kSignalHangUp;
      processEndsOnReturn = true;
      break;
    default:
      return FALSE;
  }
  const int seen = signalsSeen.fetch_add(1) + 1;
  if (seen >= 3) {
    terminal::restore();
    std::_Exit(128 + signalNumber);
  }
  if (seen == 2) {
    writeNote();
  } else {
    int none = 0;
    requestedSignal.compare_exchange_strong(none, signalNumber);
  }
  if (processEndsOnReturn && stopFinished != nullptr) WaitForSingleObject(stopFinished, kStopWaitMs);
  return TRUE;
}

}  // namespace

namespace shutdown_request {

void installSignalHandlers() {
  if (stopFinished == nullptr) stopFinished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

void shutdownFinished() {
  if (stopFinished != nullptr) SetEvent(stopFinished);
}

}  // namespace shutdown_request
