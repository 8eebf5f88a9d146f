#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/error.h"
#include "base/waitable.h"

namespace fixdesk::base {

// The errors a finished context reports.
extern const Error ErrCanceled;          // "context canceled"
extern const Error ErrDeadlineExceeded;  // "context deadline exceeded"

using CancelFunc = std::function<void()>;

// Cancellation plus an optional deadline, shared by copies and inherited by derived contexts.
// Cancellation is pushed to subscribers; a deadline is not: waiters see it through readyAt(),
// which is what waitAny and the blocking calls of this library use.
class Context final : public Waitable {
 public:
  // A context that never ends.
  static Context background();

  bool done() const;
  // Empty while the context lives; then ErrCanceled or ErrDeadlineExceeded.
  std::optional<Error> err() const;
  std::optional<TimePoint> deadline() const;

  // Blocks until the context ends or the time comes; true when the context ended.
  bool waitUntil(TimePoint until) const;
  bool waitFor(Duration d) const { return waitUntil(Clock::now() + d); }
  void wait() const;

  // Runs once when the context is cancelled (at once if it already is).
  Subscription onCancel(std::function<void()> callback) const;

  bool ready() const override { return done(); }
  std::optional<TimePoint> readyAt() const override { return deadline(); }
  Subscription subscribe(std::function<void()> notify) const override { return onCancel(std::move(notify)); }

  friend std::pair<Context, CancelFunc> withCancel(const Context& parent);
  friend std::pair<Context, CancelFunc> withDeadline(const Context& parent, TimePoint deadline);

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  static std::pair<Context, CancelFunc> derive(const Context& parent, std::optional<TimePoint> deadline);

  std::shared_ptr<State> state_;
};

std::pair<Context, CancelFunc> withCancel(const Context& parent);
std::pair<Context, CancelFunc> withDeadline(const Context& parent, TimePoint deadline);
std::pair<Context, CancelFunc> withTimeout(const Context& parent, Duration timeout);

}  // namespace fixdesk::base
