/*
 * Fans events out to the open streams and notices when the last reader has left. Under one mutex,
 * publish picks its targets, open and release keep the reader count, and a watcher thread sleeps
 * until the deadline that release sets and open clears. Pushing to streams happens outside that
 * mutex, since a push may wait.
 */
#include "shell/event_hub.h"

#include <algorithm>

namespace fixdesk::shell {

EventHub::EventHub(EventLimits limits) : limits_(limits), held_(std::make_shared<Stream>(limits)) {}

void EventHub::publish(const std::string& name, const std::vector<base::Json>& payload) {
  // Output of a live session may not be valid UTF-8; it must not stop the stream.
  Event e{name, base::jsonText(base::Json(payload))};
  std::vector<std::shared_ptr<Stream>> targets;
  {
    std::lock_guard lock(mu_);
    if (shutDown_) return;
    if (!opened_) {
      // A page that did not come in time was given up; one that comes later still gets what follows.
      if (held_->closed()) held_ = std::make_shared<Stream>(limits_);
      targets.push_back(held_);
    } else {
      std::erase_if(streams_, [](const auto& w) {
        auto s = w.lock();
        return !s || s->closed();
      });
      for (const auto& weak : streams_) {
        if (auto s = weak.lock()) targets.push_back(std::move(s));
      }
    }
  }
  // Streams are served in turn, so output waiting on one delays those after it. The last target
  // gets the event moved, the others a copy.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    targets[i]->push(i + 1 == targets.size() ? std::move(e) : e, true);
  }
}

std::shared_ptr<EventHub::Stream> EventHub::open() {
  std::lock_guard lock(mu_);
  std::shared_ptr<Stream> s;
  if (!opened_ && !shutDown_ && !held_->closed()) {
    s = std::move(held_);
  } else {
    s = std::make_shared<Stream>(limits_);
  }
  opened_ = true;
  held_.reset();
  if (shutDown_) {
    s->close();
    return s;
  }
  streams_.push_back(s);
  ++reading_;
  // The watcher needs no wake-up here: at its old deadline it sees that goneAt_ changed and waits
  // again.
  goneAt_.reset();
  return s;
}

void EventHub::release(const std::shared_ptr<Stream>& stream) {
  stream->close();
  std::lock_guard lock(mu_);
  if (reading_ == 0 || --reading_ > 0 || !watching_) return;
  goneAt_ = std::chrono::steady_clock::now() + grace_;
  changed_.notify_all();
}

void EventHub::whenPagesGone(std::chrono::milliseconds grace, std::function<void()> gone) {
  std::lock_guard lock(mu_);
  grace_ = grace;
  watching_ = true;
  watcher_ = std::jthread([this, gone = std::move(gone)](std::stop_token stop) {
    std::unique_lock lock(mu_);
    while (!stop.stop_requested()) {
      if (!goneAt_) {
        changed_.wait(lock, stop, [this] { return goneAt_.has_value(); });
        continue;
      }
      const auto at = *goneAt_;
      if (changed_.wait_until(lock, stop, at, [this, at] { return goneAt_ != at; })) continue;
      if (stop.stop_requested()) return;
      // Clearing the deadline first makes gone run once per departure. Unlocking lets the callback
      // use the hub's locking methods, except shutdown, which would join its own thread.
      goneAt_.reset();
      lock.unlock();
      gone();
      lock.lock();
    }
  });
}

void EventHub::shutdown() {
  std::vector<std::shared_ptr<Stream>> open;
  {
    std::lock_guard lock(mu_);
    shutDown_ = true;
    watching_ = false;
    if (held_) open.push_back(std::move(held_));
    for (const auto& weak : streams_) {
      if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    streams_.clear();
  }
  // mu_ must be free from here on, because the watcher has to take it again before the join below
  // can return.
  for (const auto& s : open) s->close();
  watcher_ = {};  // stops and joins it
}

}  // namespace fixdesk::shell
