#include "RadioCallWatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "ClockSource.h"
#include "ConsoleLock.h"
#include "PositionController.h"
#include "RadioCallMark.h"
#include "Shutdown.h"
#include "Terminal.h"
#include "Utility.h"

namespace radio_call_watch {
namespace {

std::atomic<std::int64_t> watchedNow{0};

// What observe saw last; only the watcher (or a test) observes.
std::mutex seenLock;
bool seenInCall = false;
std::uint32_t seenSerial = 0;
std::int64_t seenSinceMs = 0;

std::mutex addressLock;
int shownAddresses[kMaxRobots];
unsigned int shownCount = 0;

std::mutex runLock;
std::condition_variable runChanged;
bool running = false;
std::thread watcher;
std::atomic<bool> consoleWritten{false};

// The screen's index of the robot with this address, -1 for none.
int robotIndexOf(int address) {
  std::lock_guard<std::mutex> lock(addressLock);
  if (address == 0) return -1;
  for (unsigned int i = 0; i < shownCount; ++i) {
    if (shownAddresses[i] == address) return static_cast<int>(i);
  }
  return -1;
}

[[noreturn]] void endDuringHang(const Hang& hang, bool quit) {
  const std::string lines = closingLines(hang);
  std::fprintf(stderr, "\r\n%s", lines.c_str());
  if (quit) {
    std::fprintf(stderr, "Quit while the radio library hung: the robots may still be moving.\n");
  } else {
    std::fprintf(stderr, "Stopped by signal %d while the radio library hung.\n", shutdown_request::signalNumber());
  }
  // The main thread is inside the library and writes nothing meanwhile.
  if (logFile != nullptr) std::fflush(logFile);
  std::fflush(stdout);
  std::fflush(stderr);
  terminal::restore();
  shutdown_request::shutdownFinished();
  std::_Exit(quit ? kHungQuitStatus : shutdown_request::exitStatus());
}

void watch() {
  bool shown = false;
  std::unique_lock<std::mutex> run(runLock);
  while (running) {
    runChanged.wait_for(run, std::chrono::milliseconds(kWatchPeriodMs), [] { return !running; });
    if (!running) break;
    run.unlock();
    const Hang hang = observe(clock_source::nowMonotonicMillis());
    if (hang.hung) {
      std::lock_guard<std::mutex> console(consoleLock());
      std::printf(shown ? "\r%s" : "\r\n%s", hangLine(hang).c_str());
      clearLineRest();
      std::fflush(stdout);
      shown = true;
      consoleWritten.store(true);
      const bool quit = QKeyPressed() != 0;
      if (quit || shutdown_request::requested()) endDuringHang(hang, quit);
    } else {
      shown = false;
    }
    run.lock();
  }
}

}  // namespace

Hang observe(std::int64_t nowMs) {
  watchedNow.store(nowMs);
  const radio_call_mark::Call call = radio_call_mark::current();
  std::lock_guard<std::mutex> lock(seenLock);
  if (call.operation == radio_call_mark::kNoCall) {
    seenInCall = false;
    return Hang{};
  }
  if (!seenInCall || call.serial != seenSerial) {
    seenInCall = true;
    seenSerial = call.serial;
    seenSinceMs = nowMs;
  }
  Hang hang;
  hang.operation = call.operation;
  hang.address = call.address;
  hang.forMs = nowMs - seenSinceMs;
  hang.hung = hang.forMs > kHungCallMs;
  return hang;
}

std::int64_t watchedNowMs() { return watchedNow.load(); }

void reset() {
  watchedNow.store(0);
  std::lock_guard<std::mutex> lock(seenLock);
  seenInCall = false;
  consoleWritten.store(false);
}

void publishRobotAddresses(const int* addresses, unsigned int count) {
  std::lock_guard<std::mutex> lock(addressLock);
  shownCount = count < static_cast<unsigned int>(kMaxRobots) ? count : static_cast<unsigned int>(kMaxRobots);
  for (unsigned int i = 0; i < shownCount; ++i) shownAddresses[i] = addresses[i];
}

std::string hangLine(const Hang& hang) {
  char line[200];
  const double seconds = static_cast<double>(hang.forMs) / 1000.0;
  const char* name = radio_call_mark::operationName(hang.operation);
  const int robot = robotIndexOf(hang.address);
  if (robot >= 0) {
    std::snprintf(line, sizeof line, "Radio: the radio library has not returned from %s for robot %d (address %d) for %.1f s",
                  name, robot, hang.address, seconds);
  } else {
    std::snprintf(line, sizeof line, "Radio: the radio library has not returned from %s for %.1f s", name, seconds);
  }
  return line;
}

std::string closingLines(const Hang& hang) {
  std::lock_guard<std::mutex> lock(addressLock);
  std::string text;
  char line[200];
  for (unsigned int i = 0; i < shownCount; ++i) {
    std::snprintf(line, sizeof line,
                  "Robot %u (address %d): its stop could not be sent (the radio library has not returned from "
                  "%s); it may still be moving.\n",
                  i, shownAddresses[i], radio_call_mark::operationName(hang.operation));
    text += line;
  }
  return text;
}

void start() {
  std::lock_guard<std::mutex> lock(runLock);
  if (running) return;
  running = true;
  watcher = std::thread(watch);
}

void stop() {
  {
    std::lock_guard<std::mutex> lock(runLock);
    if (!running) return;
    running = false;
  }
  runChanged.notify_all();
  watcher.join();
}

bool takeConsoleWritten() { return consoleWritten.exchange(false); }

}  // namespace radio_call_watch
