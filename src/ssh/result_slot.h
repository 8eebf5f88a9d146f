#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/signal.h"

namespace fixdesk::ssh {

// A one-slot queue a result is dropped into, first one wins: a waiter that gave up never blocks the
// producer, and a late result is simply discarded.
template <typename T>
class ResultSlot {
 public:
  void put(T value) {
    {
      std::lock_guard lock(mu_);
      if (value_) return;
      value_.emplace(std::move(value));
    }
    ready_.fire();
  }
  const base::Signal& ready() const { return ready_; }
  // Call only once ready() fired.
  T take() {
    std::lock_guard lock(mu_);
    return std::move(*value_);
  }

 private:
  std::mutex mu_;
  std::optional<T> value_;  // guarded by mu_
  base::Signal ready_;
};

template <typename T>
std::shared_ptr<ResultSlot<T>> makeSlot() {
  return std::make_shared<ResultSlot<T>>();
}

}  // namespace fixdesk::ssh
