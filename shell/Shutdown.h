// Orderly shutdown on SIGINT, SIGTERM and SIGHUP. The handlers only record the
// signal; the program's loops see it through requested(), stop the robot, close
// both links, restore the terminal and exit. A second signal while that runs only
// says so (the robot is being stopped); a third restores the terminal and ends the
// process at once.
#pragma once

namespace shutdown_request {

void installSignalHandlers();
// True once one of the handled signals arrived (or requestForTest was called).
bool requested();
// The signal that asked for the shutdown, 0 when none.
int signalNumber();
// Exit status for a shutdown caused by signalNumber(): 128 + the signal number.
int exitStatus();
// Records a request as a signal would, for tests.
void requestForTest(int signalNumber);
void clearForTest();

}  // namespace shutdown_request
