#include "BackgroundWriter.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "RunOutputs.h"

BackgroundWriter::BackgroundWriter(const char* what, std::size_t capacityBytes)
    : what_(what), capacity_(capacityBytes) {}

BackgroundWriter::~BackgroundWriter() { close(); }

bool BackgroundWriter::open(const std::string& path, const std::string& firstLine, std::string* error) {
  if (open_) return true;
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    *error = "Cannot create the " + std::string(what_) + " " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  path_ = path;
  // Reserved once: the control thread never allocates in append().
  pending_.reserve(capacity_);
  pending_.assign(firstLine.begin(), firstLine.end());
  stopping_ = false;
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
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  // Flushed with every batch: what is in the file is at most a batch behind, and a
  // full disk shows now rather than at the end of the run.
  if (written && std::fflush(file_) == 0) return;
  const int errorNumber = errno != 0 ? errno : EIO;
  failed_ = true;
  std::fclose(file_);
  file_ = nullptr;
  run_outputs::reportWriteError(what_, path_.c_str(), errorNumber);
}

void BackgroundWriter::close() {
  if (!open_) return;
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
    }
    file_ = nullptr;
  }
  pending_.clear();
}
