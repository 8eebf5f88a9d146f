/*
 * Keeps each context's end in a shared State: a stored cancel error, or a deadline compared with
 * the clock on each query. Cancelling a parent runs a callback that passes its error to the
 * children derived from it, while a passing deadline runs no callback, so derive copies the
 * parent's deadline into the child.
 */
#include "base/context.h"

#include <mutex>

namespace fixdesk::base {

const Error ErrCanceled("context canceled");
const Error ErrDeadlineExceeded("context deadline exceeded");

struct Context::State {
  std::optional<TimePoint> deadline;
  OnceCallbacks cancelled;
  std::mutex mu;
  std::optional<Error> cancelErr;  // guarded by mu
  Subscription parentLink;         // guarded by mu; unlinks from the parent on destruction

  void cancel(const Error& err) {
    {
      std::lock_guard lock(mu);
      if (cancelErr) return;
      cancelErr = err;
    }
    // Fired after mu is released, because a child's callback locks this same mutex to read
    // cancelErr.
    cancelled.fire();
  }
};

Context Context::background() {
  return Context(std::make_shared<State>());
}

std::optional<Error> Context::err() const {
  {
    std::lock_guard lock(state_->mu);
    // The stored reason comes first, so a context cancelled before its deadline still reports
    // ErrCanceled after it.
    if (state_->cancelErr) return state_->cancelErr;
  }
  if (state_->deadline && Clock::now() >= *state_->deadline) return ErrDeadlineExceeded;
  return std::nullopt;
}

bool Context::done() const {
  return err().has_value();
}

std::optional<TimePoint> Context::deadline() const {
  return state_->deadline;
}

bool Context::waitUntil(TimePoint until) const {
  waitAny({this}, until);
  return done();
}

void Context::wait() const {
  waitAny({this});
}

Subscription Context::onCancel(std::function<void()> callback) const {
  return state_->cancelled.add(std::move(callback));
}

std::pair<Context, CancelFunc> Context::derive(const Context& parent, std::optional<TimePoint> deadline) {
  auto state = std::make_shared<State>();
  state->deadline = parent.deadline();
  // The earlier deadline wins: with 1 s left on the parent, asking for 1 h keeps the parent's,
  // asking for 1 ms takes the new one.
  if (deadline && (!state->deadline || *deadline < *state->deadline)) state->deadline = deadline;

  // On an already cancelled parent this runs at once and locks the child's mu, so that lock is
  // taken only afterwards. The weak pointer keeps the parent from holding the child alive.
  auto link = parent.onCancel([weak = std::weak_ptr<State>(state), weakParent = std::weak_ptr<State>(parent.state_)] {
    auto child = weak.lock();
    auto parentState = weakParent.lock();
    if (!child) return;
    std::optional<Error> err;
    if (parentState) {
      std::lock_guard lock(parentState->mu);
      err = parentState->cancelErr;
    }
    child->cancel(err.value_or(ErrCanceled));
  });
  {
    std::lock_guard lock(state->mu);
    state->parentLink = std::move(link);
  }

  // A deadline that has already passed wins over a later cancel.
  CancelFunc cancel = [weak = std::weak_ptr<State>(state)] {
    if (auto s = weak.lock()) {
      bool expired = s->deadline && Clock::now() >= *s->deadline;
      s->cancel(expired ? ErrDeadlineExceeded : ErrCanceled);
    }
  };
  return {Context(state), cancel};
}

std::pair<Context, CancelFunc> withCancel(const Context& parent) {
  return Context::derive(parent, std::nullopt);
}

std::pair<Context, CancelFunc> withDeadline(const Context& parent, TimePoint deadline) {
  return Context::derive(parent, deadline);
}

std::pair<Context, CancelFunc> withTimeout(const Context& parent, Duration timeout) {
  return withDeadline(parent, Clock::now() + timeout);
}

}  // namespace fixdesk::base
