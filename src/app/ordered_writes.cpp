#include "app/ordered_writes.h"

namespace fixdesk::app {

base::Result<void> orderedWrites::run(const std::string& key, const std::function<base::Result<void>()>& write) {
  std::shared_ptr<line> l;
  std::uint64_t ticket = 0;
  {
    // The ticket is taken at entry, under the map's lock, so call order is entry order.
    std::lock_guard lock(mu_);
    auto& slot = lines_[key];
    if (!slot) slot = std::make_shared<line>();
    l = slot;
    std::lock_guard lineLock(l->mu);
    ticket = l->next++;
  }
  {
    std::unique_lock lineLock(l->mu);
    l->turn.wait(lineLock, [&] { return l->serving == ticket; });
  }
  auto result = write();
  {
    std::lock_guard lock(mu_);
    std::lock_guard lineLock(l->mu);
    ++l->serving;
    if (l->serving == l->next) lines_.erase(key);
  }
  l->turn.notify_all();
  return result;
}

}  // namespace fixdesk::app
