#include "ssh/loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace fixdesk::ssh {

const base::Error ErrConnectionClosed("connection closed");

// The owners' shared deleter. Stopping needs no wait, so any owner may let go anywhere; only the join
// waits, and it is never asked of the loop thread itself.
struct Loop::Release {
  std::shared_ptr<Loop> loop;
  void operator()(Loop*) {
    loop->stop();
    if (loop->thread_.get_id() == std::this_thread::get_id()) {
      loop->thread_.detach();  // the thread holds the loop until its run ends
    } else {
      loop->thread_.join();
    }
    loop.reset();
  }
};

std::shared_ptr<Loop> Loop::start(ssh_session session, std::size_t maxChannels) {
  std::shared_ptr<Loop> loop(new Loop(session, maxChannels));
  loop->thread_ = std::thread([loop] { loop->run(); });
  return std::shared_ptr<Loop>(loop.get(), Release{loop});
}

Loop::Loop(ssh_session session, std::size_t maxChannels) : session_(session), maxChannels_(maxChannels) {
  ssh_set_blocking(session_, 0);
  wakeFd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  event_ = ssh_event_new();
  ssh_event_add_fd(event_, wakeFd_.get(), POLLIN, &Loop::onWake, this);
  ssh_event_add_session(event_, session_);
  ssh_set_counters(session_, nullptr, &received_);
}

// Runs once the thread has been joined or has ended on its own.
Loop::~Loop() {
  ssh_event_remove_fd(event_, wakeFd_.get());  // frees what add_fd allocated; event_free does not
  ssh_event_free(event_);
  ssh_free(session_);
}

bool Loop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return false;
    posted_.push_back(std::move(work));
  }
  wake();
  return true;
}

void Loop::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_.get(), &one, sizeof one);
}

// libssh polls the whole event, this fd included, inside a step too: a wake-up taken there must still
// cut the round's own poll short, or a stop or a post made during the step waits for the next packet.
int Loop::onWake(socket_t fd, int, void* self) {
  std::uint64_t count = 0;
  while (::read(fd, &count, sizeof count) > 0) {
  }
  static_cast<Loop*>(self)->woken_ = true;
  return 0;
}

void Loop::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake();
}

std::optional<base::Error> Loop::deathError() const {
  std::lock_guard lock(mu_);
  return deathError_;
}

void Loop::addTask(Task task) {
  if (isDead_) {
    task.abort(*deathError());
    return;
  }
  tasks_.push_back(std::move(task));
}

bool Loop::acquireChannel(const void* who) {
  if (std::find(channelWaiters_.begin(), channelWaiters_.end(), who) == channelWaiters_.end()) {
    channelWaiters_.push_back(who);
  }
  if (channelWaiters_.front() != who || openChannels_ >= maxChannels_) return false;
  channelWaiters_.pop_front();
  ++openChannels_;
  return true;
}

void Loop::cancelChannelWait(const void* who) {
  std::erase(channelWaiters_, who);
}

void Loop::releaseChannel() {
  if (openChannels_ > 0) --openChannels_;
  slotFreed_ = true;
}

void Loop::wakeAt(std::chrono::steady_clock::time_point when) {
  if (!wakeAt_ || when < *wakeAt_) wakeAt_ = when;
}

int Loop::pollTimeout(bool movedOthers) const {
  if (isDead_) return -1;
  if (movedOthers) return 0;
  if (!wakeAt_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt_ - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

void Loop::probe(std::function<void(bool)> answered) {
  if (isDead_) {
    answered(false);
    return;
  }
  probeWaiters_.push_back(std::move(answered));
}

void Loop::run() {
  for (;;) {
    // libssh may take in a reply for one task inside another's step (a read handles every packet that
    // came), and a slot may come free after its waiter's turn: then the round runs again at once.
    const auto packetsBefore = received_.in_packets;
    slotFreed_ = false;
    woken_ = false;  // before runPosted: a wake-up taken after it may announce work it missed
    wakeAt_.reset();
    const bool stop = runPosted();
    if (stop && !isDead_) {
      // Tasks free their channels first: ssh_disconnect frees every channel it still knows.
      die(ErrConnectionClosed);
      ssh_disconnect(session_);
    }
    if (!isDead_) {
      stepProbe();
      stepTasks();
      if (!isDead_ &&
          (ssh_is_connected(session_) == 0 || (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)))) {
        die(base::Error(ssh_get_error(session_)));
      }
    }
    if (stop) break;
    packetsIn_.store(received_.in_packets, std::memory_order_relaxed);
    const int timeout = pollTimeout(slotFreed_ || woken_ || received_.in_packets != packetsBefore);
    // A poll cut short by a signal is no reason to drop the connection.
    if (ssh_event_dopoll(event_, timeout) == SSH_ERROR && errno != EINTR && !isDead_) {
      die(base::Error(ssh_get_error(session_)));
    }
  }
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  runPosted();  // work accepted before the stop still runs and sees the connection gone
}

bool Loop::runPosted() {
  bool stop;
  {
    std::lock_guard lock(mu_);
    stop = stopping_;
    running_.swap(posted_);
  }
  for (auto& w : running_) w();
  running_.clear();
  return stop;
}

void Loop::stepTasks() {
  // Steps may add tasks at the back; those wait for the next round.
  const std::size_t count = tasks_.size();
  bool anyFinished = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (tasks_[i].step()) {
      tasks_[i].step = nullptr;
      anyFinished = true;
    }
    if (isDead_) return;
  }
  if (anyFinished) std::erase_if(tasks_, [](const Task& t) { return !t.step; });
}

void Loop::stepProbe() {
  if (probeWaiters_.empty()) return;
  // The empty cancel-tcpip-forward is answered by every OpenSSH server (a failure, as nothing is
  // forwarded), and libssh reports that answer; its keepalive call cannot tell whether one came.
  const int rc = ssh_channel_cancel_forward(session_, "", 0);
  if (rc == SSH_AGAIN) return;
  const bool answered = rc == SSH_OK || ssh_get_error_code(session_) == SSH_REQUEST_DENIED;
  auto waiters = std::move(probeWaiters_);
  probeWaiters_.clear();
  for (auto& w : waiters) w(answered);
}

void Loop::die(const base::Error& why) {
  if (isDead_) return;
  isDead_ = true;
  {
    std::lock_guard lock(mu_);
    deathError_ = why;
  }
  ssh_event_remove_session(event_, session_);
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& t : tasks) t.abort(why);
  auto waiters = std::move(probeWaiters_);
  probeWaiters_.clear();
  for (auto& w : waiters) w(false);
  dead_.fire();
}

}  // namespace fixdesk::ssh
