#pragma once

#include <libssh/libssh.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/signal.h"
#include "base/unique_fd.h"

namespace fixdesk::ssh {

// The error of every operation cut short because the connection went away.
extern const base::Error ErrConnectionClosed;  // "connection closed"

// A piece of work advanced by the loop thread between polls until it reports that it is finished.
struct Task {
  std::function<bool()> step;
  std::function<void(const base::Error&)> abort;  // the connection ended first
};

// The one thread that owns a libssh session. libssh is not thread-safe and its blocking calls hold
// the caller for a round trip or forever, so the session runs non-blocking here alone; other threads
// post work and wait on base primitives.
class Loop {
 public:
  // Takes a connected, authenticated session (blocking mode is switched off here) and starts the thread.
  // The last owner to let go of the result stops the loop and joins its thread; when that owner is the
  // loop thread itself, the thread finishes on its own and frees the loop as it ends.
  static std::shared_ptr<Loop> start(ssh_session session, std::size_t maxChannels);
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Runs work on the loop thread; false (and work dropped) once the loop has stopped. Accepted
  // work always runs, so a caller waiting for its result never hangs.
  bool post(std::function<void()> work);
  // Lets tasks take another step: room was made somewhere they write into.
  void wake();
  // Fires once the connection is gone, whatever the cause.
  const base::Signal& dead() const { return dead_; }
  // Packets taken in so far; any thread. A peer that is sending is alive even when the answer to a
  // probe waits behind a large transfer on a slow link.
  std::uint64_t packetsIn() const { return packetsIn_.load(std::memory_order_relaxed); }
  // Why the connection went, once it has.
  std::optional<base::Error> deathError() const;
  // Asks the loop to disconnect, abort every task and end; returns at once. Any thread, also the loop's.
  void stop();

  // Loop thread only.
  ssh_session session() const { return session_; }
  // On a dead connection the task is aborted at once.
  void addTask(Task task);
  // Channel slots are handed out first come, first served.
  bool acquireChannel(const void* who);
  void cancelChannelWait(const void* who);
  void releaseChannel();
  // A task that waits for a time rather than for traffic asks for a step by then; asked again each step.
  void wakeAt(std::chrono::steady_clock::time_point when);
  std::size_t openChannels() const { return openChannels_; }
  // Reports whether the peer answered a want-reply global request; probes in flight share one.
  void probe(std::function<void(bool)> answered);

 private:
  void run();
  // Runs the work posted so far; true once a stop was asked for.
  bool runPosted();
  void stepTasks();
  void stepProbe();
  void die(const base::Error& why);
  static int onWake(socket_t fd, int revents, void* self);
  // How long the next poll may wait: until traffic, a wake-up or the earliest time a task asked for, and
  // not at all when this round may have moved a task that was stepped before it or took a wake-up.
  int pollTimeout(bool movedOthers) const;

  Loop(ssh_session session, std::size_t maxChannels);
  struct Release;

  ssh_session session_;
  ssh_event event_ = nullptr;
  base::UniqueFd wakeFd_;
  const std::size_t maxChannels_;

  mutable std::mutex mu_;
  std::deque<std::function<void()>> posted_;  // guarded by mu_
  bool stopping_ = false;                     // guarded by mu_
  bool stopped_ = false;                      // guarded by mu_
  std::optional<base::Error> deathError_;     // guarded by mu_

  // Loop thread only from here.
  std::deque<std::function<void()>> running_;  // posted work being run; kept to reuse its memory
  std::deque<Task> tasks_;                     // a deque: a running step never moves
  std::size_t openChannels_ = 0;
  std::deque<const void*> channelWaiters_;
  std::vector<std::function<void(bool)>> probeWaiters_;
  bool isDead_ = false;
  // Packets libssh took in, also inside a task's step; another task may be waiting on them.
  ssh_counter_struct received_{};
  std::atomic<std::uint64_t> packetsIn_{0};  // received_'s count, published for other threads
  bool slotFreed_ = false;  // a task waiting for a slot may have been stepped before it came free
  bool woken_ = false;      // a wake-up came in this round; what it announced may not have been run yet
  std::optional<std::chrono::steady_clock::time_point> wakeAt_;

  base::Signal dead_;
  std::thread thread_;  // set by start, once everything above exists
};

}  // namespace fixdesk::ssh
