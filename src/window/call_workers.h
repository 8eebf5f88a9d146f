#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace fixdesk::window {

// The page's calls may block for long (a connection, a download) and any number may run at once:
// each gets a thread of its own. Finished threads are joined when the next call starts, the rest
// when the window has gone.
class CallWorkers {
 public:
  CallWorkers() = default;
  CallWorkers(const CallWorkers&) = delete;
  CallWorkers& operator=(const CallWorkers&) = delete;
  ~CallWorkers() { joinAll(); }

  void run(std::function<void()> work);
  void joinAll();

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
  };
  std::list<Worker> workers_;  // touched only by the main thread
};

}  // namespace fixdesk::window
