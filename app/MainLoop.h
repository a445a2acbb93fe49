// The program's run once start-up has been tried: the main loop, which drives the
// robots until q or a reason to stop, and the one teardown, whatever the way out.
// main wires them after start; tests drive them at the seams (clock, tracking
// receive, radio library, keys).
#pragma once

// How the run's driving part ended.
enum class RunEnd {
  Quit,          // q was pressed
  StoppedEarly,  // a signal, a closed tracking connection or an abandoned identification
  StartFailed,   // start-up could not complete (start has said why)
};

// The main loop until q, a reason to stop, or an abandoned identification: the frame
// loop's passes (FrameLoop.h), or under --cycle receive the loop of old, one control
// cycle per receive, then the safety checks, the screen and the keys. *screenLeft is
// set when the identification's lines stand where the status screen was.
RunEnd driveUntilStopped(unsigned int numRobots, bool* screenLeft);

// The final screen (unless identification's lines stand there, or driving never
// began), every robot stopped and dark, both links and the outputs closed, the
// terminal restored; returns the exit status, with a line saying why the run ended
// other than by q.
int shutDown(int* currAddress, unsigned int numRobots, RunEnd end, bool screenLeft);
