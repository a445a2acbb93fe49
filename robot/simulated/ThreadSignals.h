// Keeps the program's signals away from the radio library's thread. A thread
// inherits the signal mask of the thread that creates it, so the base station
// creates its thread inside a SignalsBlockedHere scope: the new thread starts with
// every signal blocked and the program's own thread keeps receiving SIGINT, SIGTERM
// and the rest, interrupting its waits there as the program expects.
#pragma once

namespace sim_radio {

class SignalsBlockedHere {
 public:
  // Blocks every blockable signal in the calling thread...
  SignalsBlockedHere();
  // ...and restores the mask it had before.
  ~SignalsBlockedHere();
  SignalsBlockedHere(const SignalsBlockedHere&) = delete;
  SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the previous mask (a sigset_t)
  bool restore_ = false;
};

}  // namespace sim_radio
