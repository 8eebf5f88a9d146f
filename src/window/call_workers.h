#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "base/task_group.h"

namespace fixdesk::window {

// The page's calls may block for long (a connection, a download) and any number may run at once:
// each runs on a thread of its own. A thread whose call is done waits a while for the next one, as
// waking a parked thread is much quicker than starting one on a busy machine (the scheduler lets a
// new thread wait behind the running ones). The threads belong to a base::TaskGroup; destruction
// waits for the calls still running, so the program's entry point ends the process without it.
class CallWorkers {
 public:
  static constexpr auto kIdleLimit = std::chrono::seconds(10);

  CallWorkers() = default;
  ~CallWorkers();
  CallWorkers(const CallWorkers&) = delete;
  CallWorkers& operator=(const CallWorkers&) = delete;

  void run(std::function<void()> call);

 private:
  void serve();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;  // guarded by mu_; not yet taken by a thread
  std::size_t idle_ = 0;                     // guarded by mu_; threads waiting for a call
  bool stopping_ = false;                    // guarded by mu_
  base::TaskGroup threads_;                  // last: its threads use the fields above
};

}  // namespace fixdesk::window
