#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/context.h"

namespace fixdesk::base {

// Owns the background tasks of one object. Finished tasks are joined when the next one starts;
// on destruction the group's context is cancelled and every task is joined.
class TaskGroup {
 public:
  TaskGroup();
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Ends when the group is destroyed; tasks derive their contexts from it.
  const Context& context() const { return ctx_; }

  void spawn(std::function<void()> task);
  // Threads not yet joined: the running ones and those finished since the last spawn.
  std::size_t held();

 private:
  explicit TaskGroup(std::pair<Context, CancelFunc> lifetime);

  struct Task {
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };

  Context ctx_;
  CancelFunc cancel_;
  std::mutex mu_;
  std::list<Task> tasks_;  // guarded by mu_
};

// A context that ends when either parent ends. The returned subscription keeps the link alive.
struct LinkedContext {
  Context ctx;
  CancelFunc cancel;
  Subscription link;
};
LinkedContext linkContexts(const Context& parent, const Context& other);

}  // namespace fixdesk::base
