#include "BackgroundWriter.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "OutputFile.h"
#include "RunOutputs.h"
#include "WholeRows.h"

namespace {
long long steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

BackgroundWriter::BackgroundWriter(const char* what, std::size_t capacityBytes)
    : what_(what), capacity_(capacityBytes) {}

BackgroundWriter::~BackgroundWriter() { close(); }

bool BackgroundWriter::open(const std::string& path, const std::string& firstLine, std::string* error) {
  if (open_) return true;
  fifo_ = output_file::isFifo(path.c_str());
  file_ = output_file::openForWriting(path.c_str());
  if (file_ == nullptr) {
    *error = fifo_ && errno == ENXIO
                 ? "Cannot write the " + std::string(what_) + " " + path +
                       ": it is a FIFO that no process reads (start its reader first)"
                 : "Cannot create the " + std::string(what_) + " " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  path_ = path;
  // Reserved once: the control thread never allocates in append().
  pending_.reserve(capacity_);
  pending_.assign(firstLine.begin(), firstLine.end());
  stopping_ = false;
  closing_ = false;
  failed_ = false;
  open_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

bool BackgroundWriter::append(const char* text, std::size_t length, unsigned int units) {
  if (!open_ || failed_.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.size() + length > capacity_) {
    dropped_.fetch_add(units, std::memory_order_relaxed);
    return false;
  }
  pending_.insert(pending_.end(), text, text + length);
  return true;
}

void BackgroundWriter::run() {
  std::vector<char> writing;
  writing.reserve(capacity_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A timed wake rather than a signal from append(): the control thread then never
    // pays for waking this one.
    wake_.wait_for(lock, std::chrono::milliseconds(kFlushPeriodMs), [this] { return stopping_; });
    const bool last = stopping_;
    writing.swap(pending_);
    lock.unlock();
    if (!writing.empty() && !failed_.load()) writeOut(writing);
    writing.clear();
    lock.lock();
    if (last) return;
  }
}

void BackgroundWriter::writeOut(const std::vector<char>& text) {
  if (fifo_) {
    writeOutToFifo(text);
    return;
  }
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  // Flushed with every batch: what is in the file is at most a batch behind, and a
  // full disk shows now rather than at the end of the run.
  if (written && std::fflush(file_) == 0) return;
  fail(errno != 0 ? errno : EIO, nullptr);
}

void BackgroundWriter::writeOutToFifo(const std::vector<char>& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const long n = output_file::writeSome(file_, text.data() + done, text.size() - done);
    if (n < 0) {
      fail(errno != 0 ? errno : EIO, nullptr);
      return;
    }
    done += static_cast<std::size_t>(n);
    if (n > 0) continue;
    // Full: the reader has not taken what came before.
    if (closing_.load(std::memory_order_acquire) && steadyMs() >= closeDeadlineMs_.load()) {
      fail(0, "a FIFO whose reader did not take the last rows within 1 s");
      return;
    }
    output_file::waitWritable(file_, kFlushPeriodMs);
  }
}

void BackgroundWriter::fail(int errorNumber, const char* reason) {
  failed_ = true;
  std::fclose(file_);
  file_ = nullptr;
  if (!fifo_) cutToWholeRows(path_);
  if (reason != nullptr) {
    run_outputs::reportWriteFailure(what_, path_.c_str(), reason);
  } else {
    run_outputs::reportWriteError(what_, path_.c_str(), errorNumber);
  }
}

void BackgroundWriter::close() {
  if (!open_) return;
  closeDeadlineMs_ = steadyMs() + kFifoCloseWaitMs;
  closing_.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  open_ = false;
  if (file_ != nullptr) {
    errno = 0;
    if (std::fclose(file_) != 0 && !failed_.load()) {
      failed_ = true;
      run_outputs::reportWriteError(what_, path_.c_str(), errno != 0 ? errno : EIO);
      if (!fifo_) cutToWholeRows(path_);
    }
    file_ = nullptr;
  }
  pending_.clear();
}
