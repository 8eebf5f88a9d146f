#pragma once

// Flow control of the events on their way to one listener (a browser-mode event stream, the window's
// page). Policy:
// - The bytes of the events queued for the listener plus those handed to it whose delivery has not
//   ended yet are counted.
// - Output of a live session ("term:data:…", "logs:data:…") waits while that count is at `room`. The
//   one waiting is the session's reader: its session's output queue fills up and the SSH peer is held
//   back by flow control, and nothing else waits. No lock but the queue's own is held while waiting.
// - A listener that has delivered nothing for `stallLimit` while output waits for it, or that has more than
//   `hardCap` bytes waiting, falls behind: the session output queued for it is dropped, and so is what
//   comes until it delivers again; then each session whose output was cut gets a visible marker
//   (cutMarker) in its stream. Whoever waited for room goes on.
// - Other events never wait and are never dropped: an operation's end reaches a page that was busy for
//   a while. Only when they alone pass `hardCap` bytes does the listener count as gone.
// - A gone (closed) listener drops every event and wakes whoever waits for it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fixdesk::shell {

struct Event {
  std::string name;
  std::string data;  // the payload items as one JSON array
};

struct EventLimits {
  std::size_t room = std::size_t{1} << 20;
  std::size_t hardCap = std::size_t{32} << 20;
  std::chrono::milliseconds stallLimit = std::chrono::seconds(10);
};

// "term:data:<id>" and "logs:data:<id>": the events that may wait for room.
bool isSessionData(std::string_view eventName);

// What a session's stream shows where its output was left out.
Event cutMarker(const std::string& eventName);

class EventQueue {
 public:
  explicit EventQueue(EventLimits limits = {});
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Queues the event. With mayWait, session output waits for room first (see the policy above).
  // False when the listener is gone and the event went nowhere.
  bool push(Event e, bool mayWait);
  // The oldest queued events, at least one and at most maxBytes (see bytesOf) beyond the first, waiting
  // up to `wait` for one. Their bytes stay counted until delivered(). Empty when the wait passed or the
  // queue is closed.
  std::vector<Event> take(std::chrono::milliseconds wait, std::size_t maxBytes);
  // The delivery of that many bytes of taken events has ended: room for output, and a sign of progress.
  void delivered(std::size_t bytes);
  void close();
  bool closed() const;
  // Bytes queued or taken and not yet delivered.
  std::size_t pending() const;

  static std::size_t bytesOf(const Event& e);

 private:
  void fallBehind();  // with mu_ held
  void giveUp();      // with mu_ held

  const EventLimits limits_;
  mutable std::mutex mu_;
  std::condition_variable available_;                   // an event was queued, or the queue closed
  std::condition_variable room_;                        // bytes were delivered, or the queue closed
  std::deque<Event> queue_;                             // guarded by mu_
  std::size_t pending_ = 0;                             // guarded by mu_
  std::chrono::steady_clock::time_point lastDelivery_;  // guarded by mu_
  bool closed_ = false;                                 // guarded by mu_
  bool behind_ = false;                                 // guarded by mu_
  std::set<std::string> cut_;                           // guarded by mu_; sessions whose output was dropped
};

}  // namespace fixdesk::shell
