/*
 * Hands each wait to the installed function, or to the platform's body when none is installed,
 * passing the arguments and the returned bits through unchanged.
 */
#include "InputWait.h"

#include <utility>

namespace input_wait {
namespace {
WaitFn& installedWait() {
  static WaitFn wait;
  return wait;
}
}  // namespace

void setWaitSource(WaitFn wait) { installedWait() = std::move(wait); }

unsigned waitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs) {
  const WaitFn& wait = installedWait();
  if (wait) return wait(socket, watchKeyboard, timeoutMs);
  return platformWaitForInput(socket, watchKeyboard, timeoutMs);
}

}  // namespace input_wait
