#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "base/context.h"

namespace fixdesk::base {

// A queue between threads. Capacity 0 is a hand-over: send returns only once a receiver took the
// value. Otherwise send waits while the queue holds `capacity` values. The producer closes it exactly
// once; receivers drain what is left, then see the end.
template <typename T>
class Channel {
 public:
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
  // onTaken runs after each value a receiver takes, outside the lock: a producer that uses trySend
  // (one that must never wait, such as an I/O thread) learns there that room was made.
  Channel(std::size_t capacity, std::function<void()> onTaken) : capacity_(capacity), onTaken_(std::move(onTaken)) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // False when the value was not delivered: the context ended first, or the channel is closed.
  bool send(const Context& ctx, T value) {
    auto wake = ctx.onCancel([this] { notifyAll(); });
    std::unique_lock lock(mu_);
    if (capacity_ > 0 && !waitOn(lock, ctx, [&] { return closed_ || items_.size() < capacity_; })) return false;
    if (closed_) return false;
    const std::uint64_t ticket = nextTicket_++;
    items_.emplace_back(ticket, std::move(value));
    cv_.notify_all();
    if (capacity_ > 0) return true;
    waitOn(lock, ctx, [&] { return taken(ticket) || closed_; });
    if (taken(ticket)) return true;
    std::erase_if(items_, [&](const auto& item) { return item.first == ticket; });
    cv_.notify_all();
    return false;
  }

  enum class TrySend { sent, full, closed };

  // Queues the value only when there is room now (never for capacity 0); moves from it only then.
  TrySend trySend(T& value) {
    std::lock_guard lock(mu_);
    if (closed_) return TrySend::closed;
    if (items_.size() >= capacity_) return TrySend::full;
    items_.emplace_back(nextTicket_++, std::move(value));
    cv_.notify_all();
    return TrySend::sent;
  }

  bool full() const {
    std::lock_guard lock(mu_);
    return items_.size() >= capacity_;
  }

  // The next value; nullopt once the channel is closed and drained.
  std::optional<T> recv() { return recv(Context::background()); }

  // Also nullopt when the context ends first.
  std::optional<T> recv(const Context& ctx) {
    auto wake = ctx.onCancel([this] { notifyAll(); });
    std::unique_lock lock(mu_);
    if (!waitOn(lock, ctx, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
    if (items_.empty()) return std::nullopt;
    auto [ticket, value] = std::move(items_.front());
    items_.pop_front();
    takenUpTo_ = ticket + 1;
    cv_.notify_all();
    lock.unlock();
    if (onTaken_) onTaken_();
    return std::move(value);
  }

  // Returns false when it was already closed.
  bool close() {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    closed_ = true;
    cv_.notify_all();
    return true;
  }

  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }

 private:
  void notifyAll() {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  }

  // Values leave in ticket order, so a ticket below the last one taken is gone too.
  bool taken(std::uint64_t ticket) const { return ticket < takenUpTo_; }

  // Waits for pred; false when the context ended first.
  template <typename Pred>
  bool waitOn(std::unique_lock<std::mutex>& lock, const Context& ctx, Pred pred) {
    auto deadline = ctx.deadline();
    for (;;) {
      if (pred()) return true;
      if (ctx.done()) return false;
      if (deadline) {
        cv_.wait_until(lock, *deadline);
      } else {
        cv_.wait(lock);
      }
    }
  }

  const std::size_t capacity_;
  const std::function<void()> onTaken_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<std::uint64_t, T>> items_;  // guarded by mu_
  std::uint64_t nextTicket_ = 0;                   // guarded by mu_
  std::uint64_t takenUpTo_ = 0;                    // guarded by mu_
  bool closed_ = false;                            // guarded by mu_
};

}  // namespace fixdesk::base
