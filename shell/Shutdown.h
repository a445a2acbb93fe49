// Orderly shutdown on SIGINT, SIGTERM, SIGHUP and SIGQUIT. The handlers only record the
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
// Records a request as this signal would (unless one is recorded already): for a
// way out that is not a signal but must end the run the same way, such as the
// terminal going away.
void request(int signalNumber);
// Records a request as a signal would, for tests.
void requestForTest(int signalNumber);
void clearForTest();

}  // namespace shutdown_request
