/*
 * Puts a thread to sleep until one of several sources is ready, combining pushed notifications
 * with known ready times. Subscribing comes before the first readiness check, and a wake-up is
 * only a hint to check again.
 */
#include "base/waitable.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace fixdesk::base {
namespace {

struct Wakeup {
  std::mutex mu;
  std::condition_variable cv;
  bool poked = false;  // guarded by mu
};

std::optional<std::size_t> firstReady(std::initializer_list<const Waitable*> sources) {
  std::size_t index = 0;
  for (const Waitable* source : sources) {
    if (source->ready()) return index;
    ++index;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> waitAny(std::initializer_list<const Waitable*> sources, std::optional<TimePoint> deadline) {
  auto wakeup = std::make_shared<Wakeup>();
  std::vector<Subscription> subs;
  subs.reserve(sources.size());
  for (const Waitable* source : sources) {
    // The callback shares ownership of the wakeup, so it stays alive as long as a callback does.
    subs.push_back(source->subscribe([wakeup] {
      std::lock_guard lock(wakeup->mu);
      wakeup->poked = true;
      wakeup->cv.notify_all();
    }));
  }
  for (;;) {
    if (auto index = firstReady(sources)) return index;
    auto until = deadline;
    for (const Waitable* source : sources) {
      if (auto at = source->readyAt(); at && (!until || *at < *until)) until = at;
    }
    // Tested after readiness, so a source that is ready at the deadline still wins.
    if (deadline && Clock::now() >= *deadline) return std::nullopt;
    std::unique_lock lock(wakeup->mu);
    if (until) {
      // A notification that arrived since the readiness check has set poked, so this returns at
      // once.
      wakeup->cv.wait_until(lock, *until, [&] { return wakeup->poked; });
    } else {
      wakeup->cv.wait(lock, [&] { return wakeup->poked; });
    }
    wakeup->poked = false;
  }
}

}  // namespace fixdesk::base
