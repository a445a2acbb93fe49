// Connecting to the tracking server at start. A server started a little after the
// program (a camera computer still booting, a simulator started second) is waited
// for: the connect is tried again until it succeeds or the wait is over, with one
// line counting the seconds. q and a shutdown signal end the wait.
#pragma once

// The longest wait, and the wait a bare program uses [s].
const int kMaxTrackerWaitS = 600;
const int kDefaultTrackerWaitS = 10;

// Connects to run_state's tracking server host and port, trying for up to waitS
// seconds (0: one try). 0 once connected; 1 when it was not, with one line on
// standard error saying why (naming --tracker-host and --tracker-port after a wait
// that ran out), or nothing more after a shutdown signal, which main reports.
int connectTrackingServer(int waitS);
