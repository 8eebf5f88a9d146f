#pragma once

#include <mutex>

#include "base/context.h"
#include "base/waitable.h"

namespace fixdesk::base {

// Ticks every period, the first one period after construction. A tick nobody took stays pending,
// but at most one: ticks missed while nobody waited are dropped.
class Ticker final : public Waitable {
 public:
  explicit Ticker(Duration period);

  // Takes the pending tick, if any.
  bool take();
  // True on a tick, false when the context ended first.
  bool wait(const Context& ctx);

  bool ready() const override;
  std::optional<TimePoint> readyAt() const override;
  Subscription subscribe(std::function<void()>) const override { return {}; }

 private:
  const Duration period_;
  mutable std::mutex mu_;
  TimePoint next_;  // guarded by mu_
};

}  // namespace fixdesk::base
