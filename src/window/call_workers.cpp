#include "window/call_workers.h"

namespace fixdesk::window {

void CallWorkers::run(std::function<void()> work) {
  workers_.remove_if([](Worker& w) { return w.done->load(); });  // jthread joins on destruction
  auto& w = workers_.emplace_back();
  w.thread = std::jthread([done = w.done, work = std::move(work)] {
    work();
    done->store(true);
  });
}

void CallWorkers::joinAll() {
  workers_.clear();
}

}  // namespace fixdesk::window
