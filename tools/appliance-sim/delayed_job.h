#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/clock.h"

namespace fixdesk::sim {

// Runs one job at its time, on a thread of its own. A job scheduled before the waiting one ran
// replaces it; one scheduled while a job runs waits for its own time after that.
template <class Job>
class DelayedJob {
 public:
  using Run = std::function<void(const Job&, std::stop_token)>;

  explicit DelayedJob(Run run) : run_(std::move(run)), thread_([this](std::stop_token st) { loop(st); }) {}
  ~DelayedJob() {
    thread_.request_stop();
    thread_.join();
  }
  DelayedJob(const DelayedJob&) = delete;
  DelayedJob& operator=(const DelayedJob&) = delete;

  void schedule(base::TimePoint at, Job job) {
    std::lock_guard lock(mu_);
    next_.emplace(at, std::move(job));
    wake_.notify_all();
  }
  // Schedules only when no job waits or runs and admit (called under the lock) agrees.
  bool scheduleIfIdle(base::TimePoint at, Job job, const std::function<bool()>& admit) {
    std::lock_guard lock(mu_);
    if (next_ || running_ || !admit()) return false;
    next_.emplace(at, std::move(job));
    wake_.notify_all();
    return true;
  }

 private:
  void loop(std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      if (!next_) {
        wake_.wait(lock, stop, [&] { return next_.has_value(); });
        continue;
      }
      const auto at = next_->first;
      // A new job may replace the one waited for; look again whenever woken.
      if (wake_.wait_until(lock, stop, at, [&] { return !next_ || next_->first != at; })) continue;
      if (stop.stop_requested()) break;
      const Job job = std::move(next_->second);
      next_.reset();
      running_ = true;
      lock.unlock();
      run_(job, stop);
      lock.lock();
      running_ = false;
    }
  }

  const Run run_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  std::optional<std::pair<base::TimePoint, Job>> next_;  // guarded by mu_
  bool running_ = false;                                 // guarded by mu_
  std::jthread thread_;                                  // last: started once everything above exists
};

}  // namespace fixdesk::sim
