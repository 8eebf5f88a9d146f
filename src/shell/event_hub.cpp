#include "shell/event_hub.h"

#include <algorithm>

namespace fixdesk::shell {

std::optional<Event> EventHub::Stream::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, wait, [this] { return closed_ || !queue_.empty(); });
  if (closed_ || queue_.empty()) return std::nullopt;
  Event e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

bool EventHub::Stream::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void EventHub::Stream::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

void EventHub::Stream::push(const Event& e) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    queue_.push_back(e);
  }
  cv_.notify_all();
}

void EventHub::publish(const std::string& name, const std::vector<base::Json>& payload) {
  // Output of a live session may not be valid UTF-8; it must not stop the stream.
  Event e{name, base::Json(payload).dump(-1, ' ', false, base::Json::error_handler_t::replace)};
  std::lock_guard lock(mu_);
  if (shutDown_) return;
  if (!opened_) {
    // A page that never comes must not make the program grow without end.
    if (held_.size() == kMaxHeld) held_.pop_front();
    held_.push_back(std::move(e));
    return;
  }
  std::erase_if(streams_, [](const auto& s) { return s.expired(); });
  for (const auto& weak : streams_) {
    if (auto s = weak.lock()) s->push(e);
  }
}

std::shared_ptr<EventHub::Stream> EventHub::open() {
  auto s = std::make_shared<Stream>();
  std::lock_guard lock(mu_);
  if (shutDown_) {
    s->close();
    return s;
  }
  if (!opened_) {
    opened_ = true;
    for (const auto& e : held_) s->push(e);
    held_.clear();
  }
  std::erase_if(streams_, [](const auto& w) { return w.expired(); });
  streams_.push_back(s);
  return s;
}

void EventHub::shutdown() {
  std::vector<std::shared_ptr<Stream>> open;
  {
    std::lock_guard lock(mu_);
    shutDown_ = true;
    for (const auto& weak : streams_) {
      if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    streams_.clear();
  }
  for (const auto& s : open) s->close();
}

}  // namespace fixdesk::shell
