#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "shell/event_queue.h"

namespace fixdesk::shell {

// Browser mode's events: every event goes to every open stream in emission order, each stream with the
// flow control of EventQueue (a stalled or overfull stream is closed; the page's EventSource then opens
// a new one). Until the first stream opens, events are held in a queue of their own that the first
// stream takes over, so the page's first screen misses nothing; if that queue is given up, holding
// starts again.
class EventHub {
 public:
  using Stream = EventQueue;

  explicit EventHub(EventLimits limits = {});

  // Session output may wait here for room in a stream; see EventQueue. No lock of the hub is held then.
  void publish(const std::string& name, const std::vector<base::Json>& payload);
  std::shared_ptr<Stream> open();
  // Closes every stream and refuses new ones; waiting readers and publishers return at once.
  void shutdown();

 private:
  const EventLimits limits_;
  std::mutex mu_;
  std::shared_ptr<Stream> held_;                // guarded by mu_; until the first stream opens
  bool opened_ = false;                         // guarded by mu_
  bool shutDown_ = false;                       // guarded by mu_
  std::vector<std::weak_ptr<Stream>> streams_;  // guarded by mu_
};

}  // namespace fixdesk::shell
