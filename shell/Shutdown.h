// Orderly shutdown on SIGINT, SIGTERM, SIGHUP and SIGQUIT. The handlers only record the
// signal; the program's loops see it through requested(), stop the robot, close
// both links, restore the terminal and exit. A second signal while that runs only
// says so (the robot is being stopped); a third restores the terminal and ends the
// process at once.
//
// On Windows a console control handler stands in for the signals: Ctrl-C counts as
// SIGINT (2), Ctrl-Break as SIGBREAK (21), and closing the console window, logoff or
// shutdown as SIGHUP (1).
#pragma once

namespace shutdown_request {

// Also makes SIGPIPE harmless on POSIX: standard output may be a pipe (a tee, a
// pager), and should its reader go away, the next status screen would raise
// SIGPIPE, whose default action ends the process at once and leaves the robot
// driving on its last wheel speeds. Ignored, the write merely fails and the program
// keeps control of the robot until q or a signal stops it. SIGXFSZ likewise: a
// file-size limit makes the log's write fail instead of ending the process.
void installSignalHandlers();
// True once one of the handled signals arrived (or requestForTest was called).
bool requested();
// The signal that asked for the shutdown, 0 when none.
int signalNumber();
// Exit status for a shutdown caused by signalNumber(): 128 + the signal number.
int exitStatus();
// Records a request as this signal would (unless one is recorded already): for a
// way out that is not a signal but must end the run the same way, such as the
// terminal going away.
void request(int signalNumber);
// Called by main once the robot has been stopped for the last time (or when no robot
// was ever started). Windows ends the process as soon as the control handler of a
// closing console returns, so that handler waits (at most about 4 s) for this call;
// on POSIX it does nothing.
void shutdownFinished();
// Records a request as a signal would, for tests.
void requestForTest(int signalNumber);
void clearForTest();

}  // namespace shutdown_request
