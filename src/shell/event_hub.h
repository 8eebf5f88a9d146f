#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  // The stream's reader has gone (its connection ended).
  void release(const std::shared_ptr<Stream>& stream);
  // From now on, gone runs (on a thread of the hub's) whenever no stream has been open for grace after
  // the last one was released: the page went away, as a reload comes back well within it.
  void whenPagesGone(std::chrono::milliseconds grace, std::function<void()> gone);
  // Closes every stream and refuses new ones; waiting readers and publishers return at once.
  void shutdown();

 private:
  const EventLimits limits_;
  std::mutex mu_;
  std::shared_ptr<Stream> held_;                                 // guarded by mu_; until the first stream opens
  bool opened_ = false;                                          // guarded by mu_
  bool shutDown_ = false;                                        // guarded by mu_
  std::vector<std::weak_ptr<Stream>> streams_;                   // guarded by mu_
  bool watching_ = false;                                        // guarded by mu_
  std::chrono::milliseconds grace_{};                            // guarded by mu_
  std::size_t reading_ = 0;                                      // guarded by mu_; streams opened and not released
  std::optional<std::chrono::steady_clock::time_point> goneAt_;  // guarded by mu_
  std::condition_variable_any changed_;
  std::jthread watcher_;  // last: runs whenPagesGone's callback
};

}  // namespace fixdesk::shell
