// A BoundedQueue for plain records whose room is allocated once, so that neither
// side allocates: the producer copies a whole batch in under one lock, and the
// consumer copies out a chunk at a time, so neither holds the lock for longer than
// a short copy. A batch that does not fit is dropped in part and counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

template <typename T>
class BoundedRing {
  static_assert(std::is_trivially_copyable<T>::value, "the ring copies its records as bytes");

 public:
  explicit BoundedRing(std::size_t capacity) : items_(capacity > 0 ? capacity : 1) {}

  // Copies in items[0 .. n) as far as there is room, oldest first, and counts the
  // rest as dropped; returns how many went in.
  std::size_t push(const T* items, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t room = items_.size() - count_;
    const std::size_t taken = n < room ? n : room;
    for (std::size_t k = 0; k < taken; ++k) items_[(head_ + count_ + k) % items_.size()] = items[k];
    count_ += taken;
    if (taken < n) dropped_ += n - taken;
    return taken;
  }

  // Copies out up to max of the oldest records into out; returns how many.
  std::size_t take(T* out, std::size_t max) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t n = count_ < max ? count_ : max;
    for (std::size_t k = 0; k < n; ++k) out[k] = items_[(head_ + k) % items_.size()];
    head_ = (head_ + n) % items_.size();
    count_ -= n;
    return n;
  }

  // Without the lock: the screen reads it every pass.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::size_t capacity() const { return items_.size(); }

 private:
  std::vector<T> items_;
  mutable std::mutex mutex_;
  std::size_t head_ = 0;   // the oldest record
  std::size_t count_ = 0;  // records held
  std::atomic<std::uint64_t> dropped_{0};
};
