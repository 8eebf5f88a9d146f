#include "base/subscription.h"

namespace fixdesk::base {

Subscription OnceCallbacks::add(std::function<void()> callback) {
  std::unique_lock lock(state_->mu);
  if (state_->fired) {
    lock.unlock();
    callback();
    return {};
  }
  auto id = state_->nextId++;
  state_->subs.emplace(id, std::move(callback));
  return Subscription([weak = std::weak_ptr<State>(state_), id] {
    if (auto state = weak.lock()) {
      {
        std::lock_guard relock(state->mu);
        state->subs.erase(id);
      }
      std::lock_guard inFlight(state->firing);
    }
  });
}

bool OnceCallbacks::fire() {
  // A waiter may destroy the owner as soon as it sees the flag: keep the state alive until we are done.
  auto state = state_;
  std::lock_guard firing(state->firing);
  std::map<std::uint64_t, std::function<void()>> subs;
  {
    std::lock_guard lock(state->mu);
    if (state->fired) return false;
    state->fired = true;
    subs.swap(state->subs);
  }
  for (auto& [id, callback] : subs) callback();
  return true;
}

bool OnceCallbacks::fired() const {
  std::lock_guard lock(state_->mu);
  return state_->fired;
}

}  // namespace fixdesk::base
