/*
 * Queues events for one listener and counts their bytes from push until delivered, not just until
 * take. Session output may wait in push while that count is at the room limit; a delivery wakes
 * it, and a stall makes the queue drop its session output instead. The next delivery that leaves
 * room ends that state and queues the markers. Closing empties the queue and wakes both sides, and
 * one mutex guards all of this state.
 */
#include "shell/event_queue.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"

namespace fixdesk::shell {
namespace {

using Clock = std::chrono::steady_clock;

// What an event costs beside its texts (queue entry, strings, the page's wrapping).
constexpr std::size_t kEventOverhead = 64;

}  // namespace

bool isSessionData(std::string_view eventName) {
  return eventName.starts_with("term:data:") || eventName.starts_with("logs:data:");
}

Event cutMarker(const std::string& eventName) {
  // The terminal takes bytes (base64), the live logs lines.
  if (eventName.starts_with("term:data:")) {
    return Event{
        eventName,
        base::jsonText(base::Json::array({base::base64Encode("\r\n[output skipped: the page fell behind]\r\n")}))};
  }
  return Event{eventName, base::jsonText(base::Json::array({"[lines skipped: the page fell behind]\n"}))};
}

EventQueue::EventQueue(EventLimits limits) : limits_(limits), lastDelivery_(Clock::now()) {}

std::size_t EventQueue::bytesOf(const Event& e) {
  return e.name.size() + e.data.size() + kEventOverhead;
}

bool EventQueue::push(Event e, bool mayWait) {
  const std::size_t bytes = bytesOf(e);
  const bool output = isSessionData(e.name);
  std::unique_lock lock(mu_);
  if (mayWait && output) {
    const auto since = Clock::now();
    while (!closed_ && !behind_ && pending_ >= limits_.room) {
      // The limit runs from the later of the last delivery and the start of this wait. A listener
      // idle for 30s thus still gets the full 10s, and each delivery meanwhile moves the deadline
      // on.
      const auto stalledAt = std::max(lastDelivery_, since) + limits_.stallLimit;
      if (Clock::now() >= stalledAt) {
        fallBehind();
        break;
      }
      room_.wait_until(lock, stalledAt);
    }
  }
  if (closed_) return false;
  if (output && behind_) {
    cut_.insert(e.name);
    return false;
  }
  pending_ += bytes;
  queue_.push_back(std::move(e));
  // Dropping session output may bring the count back under the cap. If it does not, other events
  // and bytes still in delivery fill it, and the listener is given up.
  if (pending_ > limits_.hardCap) fallBehind();
  if (pending_ > limits_.hardCap) {
    giveUp();
    return false;
  }
  lock.unlock();
  available_.notify_all();
  return true;
}

std::vector<Event> EventQueue::take(std::chrono::milliseconds wait, std::size_t maxBytes) {
  std::vector<Event> out;
  std::unique_lock lock(mu_);
  available_.wait_for(lock, wait, [this] { return closed_ || !queue_.empty(); });
  if (closed_) return out;
  std::size_t bytes = 0;
  // The first event is taken whatever its size; otherwise one larger than maxBytes would block the
  // queue for good.
  while (!queue_.empty() && (out.empty() || bytes + bytesOf(queue_.front()) <= maxBytes)) {
    bytes += bytesOf(queue_.front());
    out.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return out;
}

void EventQueue::delivered(std::size_t bytes) {
  {
    std::lock_guard lock(mu_);
    // Closing sets the count to zero while taken events may still be in delivery, so a late report
    // must not make it wrap around.
    pending_ -= std::min(bytes, pending_);
    lastDelivery_ = Clock::now();
    if (behind_ && !closed_ && pending_ < limits_.room) {
      behind_ = false;
      // cut_ is a set, so a session gets one marker however many of its events were dropped.
      for (const auto& name : cut_) {
        auto marker = cutMarker(name);
        pending_ += bytesOf(marker);
        queue_.push_back(std::move(marker));
      }
      cut_.clear();
      available_.notify_all();
    }
  }
  room_.notify_all();
}

void EventQueue::close() {
  std::lock_guard lock(mu_);
  giveUp();
}

bool EventQueue::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

std::size_t EventQueue::pending() const {
  std::lock_guard lock(mu_);
  return pending_;
}

void EventQueue::fallBehind() {
  behind_ = true;
  std::erase_if(queue_, [this](const Event& e) {
    if (!isSessionData(e.name)) return false;
    cut_.insert(e.name);
    pending_ -= std::min(bytesOf(e), pending_);
    return true;
  });
  // Waiting pushes wake, find behind_ set and drop their event instead of waiting out their own
  // limit.
  room_.notify_all();
}

void EventQueue::giveUp() {
  closed_ = true;
  queue_.clear();
  pending_ = 0;
  available_.notify_all();
  room_.notify_all();
}

}  // namespace fixdesk::shell
