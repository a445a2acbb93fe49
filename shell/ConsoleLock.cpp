#include "ConsoleLock.h"

std::mutex& consoleLock() {
  static std::mutex lock;
  return lock;
}
