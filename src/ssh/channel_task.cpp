#include "ssh/channel_task.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/text.h"

namespace fixdesk::ssh {

const base::Error ErrWithdrawn("withdrawn before it started");

base::Error notStartedError(std::string_view what, base::Duration bound) {
  return base::errorf("{} did not start within {}", what, base::formatDuration(bound));
}

namespace {

const base::Error ErrSessionEnded("session ended");

// Large enough to move a held-back window in a few reads.
constexpr std::size_t kResumeRead = 64 * 1024;

// Refused opens are retried this often, this many times, while other channels of ours are open.
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(20);
constexpr int kOpenRetries = 250;

base::Error sshError(ssh_session session) {
  return base::Error(ssh_get_error(session));
}

}  // namespace

ChannelTask::ChannelTask(Loop& loop, ChannelRequest request, ChannelHooks hooks)
    : loop_(loop), request_(std::move(request)), hooks_(std::move(hooks)) {
  if (request_.sudoPassword) prompt_.emplace(*request_.sudoPassword);
}

ChannelTask::~ChannelTask() = default;

bool ChannelTask::post() {
  return loop_.post([task = shared_from_this()] {
    task->loop_.addTask({[task] { return task->step(); }, [task](const base::Error& why) { task->abort(why); }});
  });
}

bool ChannelTask::withdraw(WithdrawUntil until) {
  Gate seen = gate_.load();
  do {
    if (seen == Gate::withdrawn) return true;
    if (seen == Gate::started || (seen == Gate::requested && until == WithdrawUntil::requestSent)) return false;
  } while (!gate_.compare_exchange_weak(seen, Gate::withdrawn));
  loop_.wake();  // its next step ends it
  return true;
}

void ChannelTask::giveUp() {
  givenUp_.store(true);
  loop_.wake();
}

bool ChannelTask::step() {
  while (advance()) {
  }
  return state_ == State::gone;
}

// One move of the state machine; true when it moved and may move again at once.
bool ChannelTask::advance() {
  ssh_session session = loop_.session();
  int rc = SSH_OK;
  switch (state_) {
    case State::waitSlot:
      if (withdrawn()) return fail(ErrWithdrawn), false;
      if (std::chrono::steady_clock::now() < retryAt_) {
        loop_.wakeAt(retryAt_);
        return false;
      }
      if (!loop_.acquireChannel(this)) return false;
      channel_ = ssh_channel_new(session);
      if (channel_ == nullptr) {
        loop_.releaseChannel();
        state_ = State::gone;  // owns nothing now
        reportStartFailure(sshError(session));
        return false;
      }
      callbacks_ = {};
      ssh_callbacks_init(&callbacks_);
      callbacks_.userdata = this;
      callbacks_.channel_data_function = &ChannelTask::onData;
      callbacks_.channel_close_function = &ChannelTask::onClose;
      callbacks_.channel_exit_status_function = &ChannelTask::onExitStatus;
      callbacks_.channel_exit_signal_function = &ChannelTask::onExitSignal;
      ssh_set_channel_callbacks(channel_, &callbacks_);
      state_ = State::opening;
      return true;
    case State::opening:
      // An open in flight is seen through even when withdrawn: a channel freed before the server's answer
      // would stay open there, counted against its sessions. The next state closes it.
      rc = ssh_channel_open_session(channel_);
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK && !withdrawn() && loop_.openChannels() > 1 && ++openRefusals_ <= kOpenRetries) {
        // The server counts a session until it has handled our close, so an open sent right after
        // a slot came free here can still meet a full server; try again a little later.
        release();
        retryAt_ = std::chrono::steady_clock::now() + kOpenRetryDelay;
        state_ = State::waitSlot;
        return false;
      }
      if (rc != SSH_OK) return fail(sshError(session)), false;
      state_ = request_.pty ? State::pty : State::starting;
      return true;
    case State::pty:
      if (withdrawn()) return fail(ErrWithdrawn), false;
      // libssh 0.10 sends no terminal modes with this request; the server's defaults apply.
      rc = ssh_channel_request_pty_size(channel_, request_.term.c_str(), request_.columns, request_.rows);
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK) return fail(sshError(session)), false;
      state_ = State::starting;
      return true;
    case State::starting:
      // The request goes out only while the caller still waits; from then on a command may be running.
      if (!pass(Gate::open, Gate::requested) && withdrawn()) return fail(ErrWithdrawn), false;
      if (!request_.subsystem.empty()) {
        rc = ssh_channel_request_subsystem(channel_, request_.subsystem.c_str());
      } else if (!request_.command.empty()) {
        rc = ssh_channel_request_exec(channel_, request_.command.c_str());
      } else {
        rc = ssh_channel_request_shell(channel_);
      }
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK) return fail(sshError(session)), false;
      if (!pass(Gate::requested, Gate::started)) return fail(ErrWithdrawn), false;
      state_ = State::running;
      if (request_.input) {
        pendingInput_.insert(0, *request_.input);
        inputClosed_ = true;
      }
      if (hooks_.started) hooks_.started({});
      return true;
    case State::running:
      if (!flushInput()) return false;
      if (closeRequested_ || givenUp_.load()) {
        ssh_channel_close(channel_);
        finish(std::nullopt);
        return true;
      }
      if (held_ && room()) resume();
      if (state_ == State::running && remoteClosed_ && !held_) finish(std::nullopt);
      return state_ != State::running;
    case State::closing:
      // The slot is free only once the server has answered our close: before that it still counts
      // the session, and an open sent now could be refused.
      if (!remoteClosed_) return false;
      release();
      state_ = State::gone;
      return false;
    case State::gone:
      return false;
  }
  return false;
}

void ChannelTask::abort(const base::Error& why) {
  if (state_ == State::waitSlot) loop_.cancelChannelWait(this);
  if (state_ == State::gone) return;
  if (hooks_.started && state_ != State::running && state_ != State::closing) hooks_.started(base::fail(why));
  end_.connectionLost = true;
  reportEnd(why);
  release();
  state_ = State::gone;
}

// The task ends before it started: it leaves the slot queue, or closes its channel, and the starter
// hears why. A channel open on the wire keeps its slot until the server has answered the close.
void ChannelTask::fail(const base::Error& why) {
  if (state_ == State::waitSlot) loop_.cancelChannelWait(this);
  const bool open = state_ == State::pty || state_ == State::starting;
  if (open) {
    ssh_channel_close(channel_);
    state_ = State::closing;
  } else {
    release();
    state_ = State::gone;
  }
  reportStartFailure(why);
}

void ChannelTask::reportStartFailure(const base::Error& why) {
  if (hooks_.started) hooks_.started(base::fail(why));
  reportEnd(why);
}

void ChannelTask::finish(std::optional<base::Error> error) {
  ssh_channel_close(channel_);
  reportEnd(std::move(error));
  state_ = State::closing;
}

// Exactly once, after the last output: what the sudo prompt filter still held back goes out first.
void ChannelTask::reportEnd(std::optional<base::Error> error) {
  if (ended_) return;
  ended_ = true;
  if (prompt_) {
    if (const std::string rest = prompt_->rest(); !rest.empty()) hooks_.output(rest, true);
  }
  end_.error = std::move(error);
  if (hooks_.ended) hooks_.ended(std::move(end_));
}

void ChannelTask::release() {
  if (channel_ == nullptr) return;
  ssh_remove_channel_callbacks(channel_, &callbacks_);
  ssh_channel_free(channel_);
  channel_ = nullptr;
  loop_.releaseChannel();
}

// Moves output that waited for room, stdout first, as far as there is room. libssh's buffers are
// emptied only once what was taken from them before has gone: the peer then gets at most one window
// ahead of the reader.
void ChannelTask::resume() {
  while (state_ == State::running) {
    if (heldOutput_.empty()) {
      // Polling one buffer can read packets for the other; what onData refused meanwhile is still in
      // libssh, and nothing offers it again before the next packet (at the end, never): take it too.
      refused_ = false;
      takeBuffered();
      if (heldOutput_.empty() && !refused_) {
        held_ = false;
        return;
      }
      continue;
    }
    auto& front = heldOutput_.front();
    if (!room()) return;
    const std::size_t n = std::min(front.bytes.size() - front.sent, kResumeRead);
    output(std::string_view(front.bytes).substr(front.sent, n), front.isStderr);
    front.sent += n;
    if (front.sent == front.bytes.size()) heldOutput_.pop_front();
  }
}

// Only what libssh holds now: reading past it would process the socket and take in more.
void ChannelTask::takeBuffered() {
  std::array<char, kResumeRead> buf;
  for (const int isStderr : {0, 1}) {
    int left = ssh_channel_poll(channel_, isStderr);
    if (left <= 0) continue;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(left));
    while (left > 0) {
      const int n =
          ssh_channel_read_nonblocking(channel_, buf.data(), std::min<std::size_t>(buf.size(), left), isStderr);
      if (n <= 0) break;
      bytes.append(buf.data(), static_cast<std::size_t>(n));
      left -= n;
    }
    if (!bytes.empty()) heldOutput_.push_back({std::move(bytes), 0, isStderr != 0});
  }
}

bool ChannelTask::flushInput() {
  while (!pendingInput_.empty()) {
    const int n = ssh_channel_write(channel_, pendingInput_.data(), static_cast<uint32_t>(pendingInput_.size()));
    if (n == SSH_ERROR && remoteGone()) {
      // The command ended without reading all of its input: the rest is dropped, and its end is
      // reported as the remote tells it.
      pendingInput_.clear();
      eofSent_ = true;
      return true;
    }
    if (n == SSH_ERROR) {
      finish(sshError(loop_.session()));
      return false;
    }
    if (n <= 0) return true;  // the peer's window is shut; its adjust wakes us
    pendingInput_.erase(0, static_cast<std::size_t>(n));
  }
  if (inputClosed_ && !eofSent_) {
    eofSent_ = true;
    ssh_channel_send_eof(channel_);
  }
  return true;
}

bool ChannelTask::remoteGone() const {
  return remoteClosed_ || ssh_channel_is_closed(channel_) != 0 ||
         ssh_get_error_code(loop_.session()) == SSH_REQUEST_DENIED;  // "Remote channel is closed"
}

base::Result<void> ChannelTask::write(std::string_view bytes) {
  // Output can arrive in the same read as the reply that starts the command, before this task has
  // seen the start: input written then waits for it.
  if (state_ == State::closing || state_ == State::gone || inputClosed_) return base::fail(ErrSessionEnded);
  pendingInput_.append(bytes);  // sent by the next step: never call into libssh from its callbacks
  return {};
}

base::Result<void> ChannelTask::closeInput() {
  if (state_ != State::running) return base::fail(ErrSessionEnded);
  inputClosed_ = true;
  return {};
}

base::Result<void> ChannelTask::resize(int columns, int rows) {
  if (state_ != State::running) return base::fail(ErrSessionEnded);
  if (ssh_channel_change_pty_size(channel_, columns, rows) == SSH_ERROR) return base::fail(sshError(loop_.session()));
  return {};
}

base::Result<void> ChannelTask::close() {
  if (state_ != State::running) return base::fail(ErrSessionEnded);
  inputClosed_ = true;
  if (inOutput_) {
    closeRequested_ = true;  // libssh is not re-entrant: the next step closes
    return {};
  }
  if (!flushInput()) return {};
  if (state_ != State::running) return {};
  const int rc = ssh_channel_close(channel_);
  finish(std::nullopt);
  if (rc == SSH_ERROR) return base::fail(sshError(loop_.session()));
  return {};
}

void ChannelTask::output(std::string_view bytes, bool isStderr) {
  inOutput_ = true;
  if (prompt_) {
    const std::string kept = prompt_->filter(bytes, isStderr, [this](std::string answer) { (void)write(answer); });
    if (!kept.empty()) hooks_.output(kept, isStderr);
  } else {
    hooks_.output(bytes, isStderr);
  }
  inOutput_ = false;
}

int ChannelTask::onData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* self) {
  auto* t = static_cast<ChannelTask*>(self);
  if (t->state_ == State::closing || t->state_ == State::gone || t->withdrawn() || t->givenUp_.load()) {
    return static_cast<int>(len);
  }
  // Held-back bytes go first, so later output waits behind them.
  if (t->held_ || !t->room()) {
    t->held_ = true;
    t->refused_ = true;
    return 0;
  }
  t->output(std::string_view(static_cast<const char*>(data), len), isStderr != 0);
  return static_cast<int>(len);
}

void ChannelTask::onClose(ssh_session, ssh_channel, void* self) {
  static_cast<ChannelTask*>(self)->remoteClosed_ = true;
}

void ChannelTask::onExitStatus(ssh_session, ssh_channel, int status, void* self) {
  static_cast<ChannelTask*>(self)->end_.exitStatus = status;
}

void ChannelTask::onExitSignal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*,
                               void* self) {
  static_cast<ChannelTask*>(self)->end_.exitSignal = signal != nullptr ? signal : "";
}

}  // namespace fixdesk::ssh
