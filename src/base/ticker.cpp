/*
 * Keeps a steady beat by moving one stored due time along a fixed grid, under a mutex.
 */
#include "base/ticker.h"

namespace fixdesk::base {

Ticker::Ticker(Duration period) : period_(period), next_(Clock::now() + period) {}

bool Ticker::take() {
  std::lock_guard lock(mu_);
  auto now = Clock::now();
  if (now < next_) return false;
  // Skips all missed ticks but stays on the grid: 35 ms late with a 10 ms period adds 40 ms.
  next_ += period_ * ((now - next_) / period_ + 1);
  return true;
}

bool Ticker::wait(const Context& ctx) {
  for (;;) {
    if (ctx.done()) return false;
    if (take()) return true;
    waitAny({this, &ctx});
  }
}

bool Ticker::ready() const {
  std::lock_guard lock(mu_);
  return Clock::now() >= next_;
}

std::optional<TimePoint> Ticker::readyAt() const {
  std::lock_guard lock(mu_);
  return next_;
}

}  // namespace fixdesk::base
