/*
 * Calls queue under mu_ and are taken by threads that park between them; the lock is released
 * while a call runs.
 */
#include "window/call_workers.h"

namespace fixdesk::window {

CallWorkers::~CallWorkers() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void CallWorkers::run(std::function<void()> call) {
  bool startThread = false;
  {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
    // A notified thread counts as idle until it wakes, so a second call queued meanwhile gives 2 >
    // 1 and starts a thread.
    startThread = calls_.size() > idle_;
  }
  if (startThread) {
    threads_.spawn([this] { serve(); });
  } else {
    wake_.notify_one();
  }
}

void CallWorkers::serve() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    bool called = wake_.wait_for(lock, kIdleLimit, [this] { return stopping_ || !calls_.empty(); });
    --idle_;
    if (stopping_ || !called) return;
    auto call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    call();
    lock.lock();
  }
}

}  // namespace fixdesk::window
