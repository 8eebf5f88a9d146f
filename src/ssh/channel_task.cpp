#include "ssh/channel_task.h"

#include <array>
#include <chrono>

namespace fixdesk::ssh {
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
    : loop_(loop), request_(std::move(request)), hooks_(std::move(hooks)) {}

ChannelTask::~ChannelTask() = default;

std::shared_ptr<ChannelTask> ChannelTask::start(Loop& loop, ChannelRequest request, ChannelHooks hooks) {
  auto task = std::make_shared<ChannelTask>(loop, std::move(request), std::move(hooks));
  loop.addTask({[task] { return task->step(); }, [task](const base::Error& why) { task->abort(why); }});
  return task;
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
      if (std::chrono::steady_clock::now() < retryAt_ || !loop_.acquireChannel(this)) return false;
      channel_ = ssh_channel_new(session);
      if (channel_ == nullptr) {
        loop_.releaseChannel();
        fail(sshError(session));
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
      rc = ssh_channel_open_session(channel_);
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK && loop_.openChannels() > 1 && ++openRefusals_ <= kOpenRetries) {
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
      // libssh 0.10 sends no terminal modes with this request; the server's defaults apply.
      rc = ssh_channel_request_pty_size(channel_, request_.term.c_str(), request_.columns, request_.rows);
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK) return fail(sshError(session)), false;
      state_ = State::starting;
      return true;
    case State::starting:
      if (!request_.subsystem.empty()) {
        rc = ssh_channel_request_subsystem(channel_, request_.subsystem.c_str());
      } else if (!request_.command.empty()) {
        rc = ssh_channel_request_exec(channel_, request_.command.c_str());
      } else {
        rc = ssh_channel_request_shell(channel_);
      }
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK) return fail(sshError(session)), false;
      state_ = State::running;
      if (hooks_.started) hooks_.started({});
      return true;
    case State::running:
      if (!flushInput()) return false;
      if (closeRequested_) {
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
  if (!ended_) {
    ended_ = true;
    end_.error = why;
    if (hooks_.ended) hooks_.ended(std::move(end_));
  }
  release();
  state_ = State::gone;
}

// The open or start failed: the channel goes and the starter hears why.
void ChannelTask::fail(const base::Error& why) {
  // A channel that never opened has nothing to close on the wire.
  if (channel_ != nullptr && state_ != State::opening) ssh_channel_close(channel_);
  if (hooks_.started) hooks_.started(base::fail(why));
  ended_ = true;
  end_.error = why;
  if (hooks_.ended) hooks_.ended(std::move(end_));
  release();
  state_ = State::gone;
}

void ChannelTask::finish(std::optional<base::Error> error) {
  ssh_channel_close(channel_);
  if (!ended_) {
    ended_ = true;
    end_.error = std::move(error);
    if (hooks_.ended) hooks_.ended(std::move(end_));
  }
  state_ = State::closing;
}

void ChannelTask::release() {
  if (channel_ == nullptr) return;
  ssh_remove_channel_callbacks(channel_, &callbacks_);
  ssh_channel_free(channel_);
  channel_ = nullptr;
  loop_.releaseChannel();
}

// Moves output that waited in libssh's buffers, stdout first, as far as there is room.
void ChannelTask::resume() {
  std::array<char, kResumeRead> buf;
  bool drained = true;
  for (const int isStderr : {0, 1}) {
    while (state_ == State::running) {
      if (!room()) {
        drained = false;
        break;
      }
      const int n = ssh_channel_read_nonblocking(channel_, buf.data(), buf.size(), isStderr);
      if (n <= 0) break;
      output(std::string_view(buf.data(), static_cast<std::size_t>(n)), isStderr != 0);
    }
  }
  if (drained) held_ = false;
}

bool ChannelTask::flushInput() {
  while (!pendingInput_.empty()) {
    const int n = ssh_channel_write(channel_, pendingInput_.data(), static_cast<uint32_t>(pendingInput_.size()));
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
  hooks_.output(bytes, isStderr);
  inOutput_ = false;
}

int ChannelTask::onData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* self) {
  auto* t = static_cast<ChannelTask*>(self);
  if (t->state_ == State::closing || t->state_ == State::gone) return static_cast<int>(len);
  // Held-back bytes go first, so later output waits behind them.
  if (t->held_ || !t->room()) {
    t->held_ = true;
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
