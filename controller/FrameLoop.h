// The main loop's passes under --cycle frame (the default): each pass reads the clock
// once and hands that time to everything in it; it drains the tracking socket, runs
// the control part once when a frame ended (FrameCycle.h), then the watchdog, the
// radio check, the screen, the view and the keys, and waits in the one wait (socket,
// keys, the next due check, a wake from another thread: InputWait.h).
//
// --cycle receive is the loop of old (driveUntilStopped, app/MainLoop.h): one control
// cycle (positionControlExec) per receive of at most 300 bytes, with all its calls
// and its step halts.
#pragma once

#include <functional>
#include <utility>

#include "Utility.h"

enum class LoopEnd {
  Quit,          // q was pressed
  StoppedEarly,  // a signal, a closed tracking connection or an abandoned identification
};

// What a part above the controller (the MQTT client) adds to every pass; each may
// be empty.
struct PassHooks {
  // After the view's snapshot, at the pass's time: true ends the run as q does.
  std::function<bool(unsigned int numRobots, ULONGLONG now64)> exec;
  // The space bar was pressed: true when it is refused.
  std::function<bool()> refuseSpaceBar;
  // Around an identification: true as it begins, false once it succeeded.
  std::function<void(bool identifying)> identifying;
};

// The frame loop, one pass at a time: main runs passes until one returns false.
class FrameLoop {
 public:
  explicit FrameLoop(unsigned int numRobots);
  void setPassHooks(PassHooks hooks) { hooks_ = std::move(hooks); }
  // One pass; false when the loop ends (end() then says how).
  bool pass();
  LoopEnd end() const { return end_; }
  bool screenLeft() const { return screenLeft_; }

 private:
  unsigned int numRobots_;
  unsigned readable_;
  LoopEnd end_ = LoopEnd::Quit;
  bool screenLeft_ = false;
  PassHooks hooks_;
};
