// A file written on a thread of its own, so that a slow or failing disk never holds
// up the control loop. append() only copies the text into a bounded buffer under a
// lock held for that copy; the writer thread swaps the buffer out and writes it
// about every kFlushPeriodMs. A full buffer drops the text and counts it. A write
// error is reported once (RunOutputs.h), closes the file, cut back to its last whole
// row, and drops all that follows.
//
// A FIFO is taken only while a reader holds it open, and written without blocking:
// while the reader does not keep up the thread waits for room (the buffer meanwhile
// drops what does not fit), and at close() it gives the reader kFifoCloseWaitMs to
// take the rest, so a reader that stopped reading never holds up the program's end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BackgroundWriter {
 public:
  // How often the writer thread empties the buffer [ms].
  static constexpr int kFlushPeriodMs = 50;
  // How long close() waits for a FIFO's reader to take what is queued [ms].
  static constexpr int kFifoCloseWaitMs = 1000;

  // what names the file in the error's message, e.g. "telemetry file".
  BackgroundWriter(const char* what, std::size_t capacityBytes);
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Creates the file, writes firstLine and starts the thread. False (nothing
  // started) with the reason in *error when the file cannot be created, or is a
  // FIFO that nobody reads.
  bool open(const std::string& path, const std::string& firstLine, std::string* error);
  // Queues text (`units` whole lines, say); never waits for the disk. False when it
  // was dropped: the buffer is full, or the file is closed or failed.
  bool append(const char* text, std::size_t length, unsigned int units = 1);
  // Writes what is queued, stops the thread and closes the file (a failing flush or
  // close is reported as a write error). Safe to call twice.
  void close();

  bool isOpen() const { return open_; }
  bool failed() const { return failed_.load(); }
  // Units dropped because the buffer was full.
  std::uint64_t dropped() const { return dropped_.load(); }

 private:
  void run();
  // Writes text; on an error reports it, closes the file and marks the writer failed.
  void writeOut(const std::vector<char>& text);
  // The same for a FIFO, waiting for room as long as the writer is not closing.
  void writeOutToFifo(const std::vector<char>& text);
  void fail(int errorNumber, const char* reason);

  const char* what_;
  std::size_t capacity_;
  std::string path_;
  std::FILE* file_ = nullptr;
  bool fifo_ = false;
  bool open_ = false;
  // Set by close(): from then a FIFO's reader has until closeDeadlineMs_ (on the
  // steady clock) to take the rest.
  std::atomic<bool> closing_{false};
  std::atomic<long long> closeDeadlineMs_{0};
  std::atomic<bool> failed_{false};
  std::atomic<std::uint64_t> dropped_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<char> pending_;  // appended, not yet taken by the thread (under mutex_)
  std::thread thread_;
};
