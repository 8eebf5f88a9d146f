#pragma once

#include <functional>
#include <thread>

#include "base/clock.h"
#include "base/signal.h"

namespace fixdesk::ssh::testing {

// Runs rescue once limit passes unless the watchdog is gone first: a test whose call could wait without
// end (the very fault it checks for) unblocks it and fails instead of hanging.
class Watchdog {
 public:
  Watchdog(base::Duration limit, std::function<void()> rescue)
      : thread_([this, limit, rescue = std::move(rescue)] {
          if (!base::waitAny({&gone_}, base::Clock::now() + limit)) rescue();
        }) {}
  ~Watchdog() {
    gone_.fire();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  base::Signal gone_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace fixdesk::ssh::testing
