#pragma once

#include <functional>
#include <initializer_list>
#include <optional>

#include "base/clock.h"
#include "base/subscription.h"

namespace fixdesk::base {

// Something a thread can wait for: it either becomes ready by a push (notify through subscribe)
// or at a known time (readyAt), so waiting never polls.
class Waitable {
 public:
  virtual ~Waitable() = default;
  virtual bool ready() const = 0;
  virtual std::optional<TimePoint> readyAt() const { return std::nullopt; }
  virtual Subscription subscribe(std::function<void()> notify) const = 0;
};

// Blocks until one of the sources is ready or the deadline passes. Returns the index of the first
// ready source in argument order, or nullopt at the deadline.
std::optional<std::size_t> waitAny(std::initializer_list<const Waitable*> sources,
                                   std::optional<TimePoint> deadline = std::nullopt);

}  // namespace fixdesk::base
