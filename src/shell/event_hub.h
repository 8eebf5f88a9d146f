#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace fixdesk::shell {

struct Event {
  std::string name;
  std::string data;  // the payload items as one JSON array
};

// Browser mode's events: every event goes to every open stream in emission order. Until the first
// stream opens they are held, so the page's first screen misses nothing.
class EventHub {
 public:
  class Stream {
   public:
    // The next event, or nothing when wait passed first or the stream is closed.
    std::optional<Event> next(std::chrono::milliseconds wait);
    bool closed() const;
    void close();

   private:
    friend class EventHub;
    void push(const Event& e);
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Event> queue_;  // guarded by mu_
    bool closed_ = false;      // guarded by mu_
  };

  void publish(const std::string& name, const std::vector<base::Json>& payload);
  std::shared_ptr<Stream> open();
  // Closes every stream and refuses new ones; waiting readers return at once.
  void shutdown();

 private:
  static constexpr std::size_t kMaxHeld = 10000;

  std::mutex mu_;
  std::deque<Event> held_;                      // guarded by mu_
  bool opened_ = false;                         // guarded by mu_
  bool shutDown_ = false;                       // guarded by mu_
  std::vector<std::weak_ptr<Stream>> streams_;  // guarded by mu_
};

}  // namespace fixdesk::shell
