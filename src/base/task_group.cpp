#include "base/task_group.h"

namespace fixdesk::base {

TaskGroup::TaskGroup() : TaskGroup(withCancel(Context::background())) {}

TaskGroup::TaskGroup(std::pair<Context, CancelFunc> lifetime)
    : ctx_(std::move(lifetime.first)), cancel_(std::move(lifetime.second)) {}

TaskGroup::~TaskGroup() {
  cancel_();
  std::list<Task> tasks;
  {
    std::lock_guard lock(mu_);
    tasks.swap(tasks_);
  }
  // Tasks may still spawn while we join; the list is swapped until it stays empty.
  while (!tasks.empty()) {
    tasks.clear();
    std::lock_guard lock(mu_);
    tasks.swap(tasks_);
  }
}

void TaskGroup::spawn(std::function<void()> task) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::list<Task> done;
  std::lock_guard lock(mu_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->finished->load()) {
      done.splice(done.end(), tasks_, it++);
    } else {
      ++it;
    }
  }
  tasks_.push_back(Task{.finished = finished, .thread = std::jthread([finished, task = std::move(task)] {
                                                task();
                                                finished->store(true);
                                              })});
  // `done` is declared before the lock, so its threads are joined after the lock is released.
}

std::size_t TaskGroup::held() {
  std::lock_guard lock(mu_);
  return tasks_.size();
}

LinkedContext linkContexts(const Context& parent, const Context& other) {
  auto [ctx, cancel] = withCancel(parent);
  auto link = other.onCancel(cancel);
  return LinkedContext{.ctx = std::move(ctx), .cancel = std::move(cancel), .link = std::move(link)};
}

}  // namespace fixdesk::base
