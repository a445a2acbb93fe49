// The console is the main thread's, except while a radio call hangs: then the call
// watcher writes its line and reads the keys. Each holds this lock while it writes
// the screen or samples the keys, so the two never do so at once. Never held across
// a radio call.
#pragma once

#include <mutex>

std::mutex& consoleLock();
