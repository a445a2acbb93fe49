#include "InputWait.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace input_wait {
namespace {
WaitFn& installedWait() {
  static WaitFn wait;
  return wait;
}
std::atomic<bool> wakePending{false};
std::once_flag wakePrepared;
}  // namespace

void wake() {
  std::call_once(wakePrepared, preparePlatformWake);
  wakePending.store(true);
  platformWake();
}

void setWaitSource(WaitFn wait) { installedWait() = std::move(wait); }

unsigned waitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs) {
  std::call_once(wakePrepared, preparePlatformWake);
  if (wakePending.exchange(false)) return kWoken;
  const WaitFn& wait = installedWait();
  unsigned readable = wait ? wait(socket, watchKeyboard, timeoutMs) : platformWaitForInput(socket, watchKeyboard, timeoutMs);
  // A wake that came while the wait ran is answered by this return.
  if (wakePending.exchange(false)) readable |= kWoken;
  return readable;
}

}  // namespace input_wait
