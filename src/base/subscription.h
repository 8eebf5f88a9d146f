#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace fixdesk::base {

// Undoes a registration when it goes away.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> undo) : undo_(std::move(undo)) {}
  Subscription(Subscription&& other) noexcept : undo_(std::exchange(other.undo_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      undo_ = std::exchange(other.undo_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (undo_) std::exchange(undo_, nullptr)();
  }

 private:
  std::function<void()> undo_;
};

// Callbacks fired once, all together; a callback added after firing runs at once.
// Callbacks run outside the lock, so they may take other locks or add callbacks. Dropping a
// Subscription waits for a callback in flight, so what the callback touches may die right after;
// never drop one while holding a lock that its callback takes.
class OnceCallbacks {
 public:
  Subscription add(std::function<void()> callback);
  // Returns false when it had already fired.
  bool fire();
  bool fired() const;

 private:
  struct State {
    std::recursive_mutex firing;
    std::mutex mu;
    bool fired = false;                                   // guarded by mu
    std::uint64_t nextId = 0;                             // guarded by mu
    std::map<std::uint64_t, std::function<void()>> subs;  // guarded by mu
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace fixdesk::base
