// A queue between two threads that never makes the producer wait for the consumer:
// it holds at most `capacity` items, and a push onto a full queue drops the item and
// counts it. The lock is held only to move one item in or the whole batch out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // False, with the item dropped and counted, when the queue is full. *wasEmpty
  // (when given) tells whether the consumer may need waking for this item.
  bool push(T item, bool* wasEmpty = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (wasEmpty != nullptr) *wasEmpty = items_.empty();
    if (items_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    items_.push_back(std::move(item));
    return true;
  }
  // Counts items the consumer had to drop itself.
  void countDropped(std::uint64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped_ += n;
  }

  // Everything queued so far, oldest first, leaving the queue empty.
  std::deque<T> takeAll() {
    std::deque<T> out;
    std::lock_guard<std::mutex> lock(mutex_);
    out.swap(items_);
    return out;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  // Without the lock: the screen reads it every pass.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::size_t capacity() const { return capacity_; }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<T> items_;
  std::atomic<std::uint64_t> dropped_{0};
};
