#pragma once

#include "base/context.h"
#include "base/subscription.h"
#include "base/waitable.h"

namespace fixdesk::base {

// A one-shot flag that threads can wait on.
class Signal final : public Waitable {
 public:
  // Returns false when it was already fired.
  bool fire() { return callbacks_.fire(); }
  bool fired() const { return callbacks_.fired(); }
  // True when fired, false when the context ended first.
  bool wait(const Context& ctx) const { return waitAny({this, &ctx}) == 0; }

  bool ready() const override { return fired(); }
  Subscription subscribe(std::function<void()> notify) const override { return callbacks_.add(std::move(notify)); }

 private:
  mutable OnceCallbacks callbacks_;
};

}  // namespace fixdesk::base
