// Files a run writes beside the robot's control (the CSV log, the telemetry). A
// write error there must neither pass unnoticed nor hold up or end the control of
// the robot: the file's owner closes it after reportWriteError() has said so in one
// line on standard error, the run goes on, and the program's exit status says it.
#pragma once

namespace run_outputs {

// Exit status of a run that would have ended with 0 but lost an output file.
const int kOutputFailedStatus = 4;

// One line on standard error: what (e.g. "CSV log") and the file could not be
// written, why (errno's text), and that the run goes on without it.
void reportWriteError(const char* what, const char* fileName, int errorNumber);
// The same with the reason in words.
void reportWriteFailure(const char* what, const char* fileName, const char* reason);
bool writeFailed();

// status, or kOutputFailedStatus in place of 0 once a write failed: any other
// status (a signal, a start-up failure, an unconfirmed stop) says more and wins.
int withOutputResult(int status);

void reset();

}  // namespace run_outputs
