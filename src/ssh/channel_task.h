#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "ssh/loop.h"
#include "ssh/sudo_prompt.h"

namespace fixdesk::ssh {

// The end reported by a task its caller withdrew; nobody is left to read it.
extern const base::Error ErrWithdrawn;  // "withdrawn before it started"

// "session did not start within 1m0s": what waited for a slot and the start gave up after bound.
base::Error notStartedError(std::string_view what, base::Duration bound);

// What runs in a session channel: a command, a subsystem, or (neither given) a login shell.
struct ChannelRequest {
  std::string command;
  std::string subsystem;
  bool pty = false;
  std::string term;
  int columns = 0;
  int rows = 0;
  // When set, sudo's prompts are taken out of the output and answered with it.
  std::optional<std::string> sudoPassword;
  // When set, written to the command once it started, then end of file.
  std::optional<std::string> input;
};

inline ChannelRequest commandRequest(std::string command) {
  ChannelRequest r;
  r.command = std::move(command);
  return r;
}
// The password goes out only when sudo asks for it: written unasked, it would reach the command's
// input (and could show in its output) whenever sudo needs none.
inline ChannelRequest sudoRequest(std::string_view command, std::string password) {
  ChannelRequest r = commandRequest(sudoCommand(command));
  r.sudoPassword = std::move(password);
  return r;
}
inline ChannelRequest subsystemRequest(std::string name) {
  ChannelRequest r;
  r.subsystem = std::move(name);
  return r;
}
inline ChannelRequest shellRequest(std::string term, int columns, int rows) {
  ChannelRequest r;
  r.pty = true;
  r.term = std::move(term);
  r.columns = columns;
  r.rows = rows;
  return r;
}

// How the channel ended: an error when it failed or the connection went; else what the remote reported.
struct ChannelEnd {
  std::optional<base::Error> error;
  bool connectionLost = false;  // error is then why the connection went
  std::optional<int> exitStatus;
  std::string exitSignal;
};

// Everything here is called on the loop thread.
struct ChannelHooks {
  // Output in wire order. Never refuses while hasRoom() holds; the one piece that comes without asking
  // is what a sudo prompt filter still held back when the channel ended, just before `ended`.
  std::function<void(std::string_view bytes, bool isStderr)> output;
  // Empty means always; when false, output is held back in libssh and the peer's window closes.
  std::function<bool()> hasRoom;
  std::function<void(base::Result<void>)> started;
  std::function<void(ChannelEnd)> ended;  // exactly once, after the last output
};

// How late a caller that gave up may still withdraw its task.
enum class WithdrawUntil {
  // A command: once its request went out it may be running on the appliance, so it runs on.
  requestSent,
  // A session or a download: nobody would own it, so even a requested start is closed unless confirmed.
  started,
};

// One session channel as a state machine advanced by the loop: wait for a slot, open, pty, start,
// run until the remote closes, then wait for the close handshake before the slot is given back.
class ChannelTask : public std::enable_shared_from_this<ChannelTask> {
 public:
  ChannelTask(Loop& loop, ChannelRequest request, ChannelHooks hooks);
  ~ChannelTask();
  ChannelTask(const ChannelTask&) = delete;
  ChannelTask& operator=(const ChannelTask&) = delete;

  // Any thread: hands the task to the loop, which advances it from its next round. False once the loop
  // has stopped; the task then never runs and no hook is called.
  bool post();
  // Any thread. True when the task has not started and now never will: on its next step it leaves the
  // slot queue (it never opens) or closes the channel it opened, and its hooks report ErrWithdrawn. False
  // when it is too late: the task runs on as if never withdrawn.
  bool withdraw(WithdrawUntil until);
  // Any thread, for a caller that stopped waiting when it was too late to withdraw: the channel is closed
  // as soon as it runs and its slot comes free once the server has let it go; output is dropped. The
  // command itself is not stopped.
  void giveUp();

  // Loop thread only, like everything below.

  // Input goes out on the next step (libssh must not be entered from its own callbacks).
  base::Result<void> write(std::string_view bytes);
  base::Result<void> closeInput();
  base::Result<void> resize(int columns, int rows);
  // Ends input, closes the channel and ends the task; output still held back is dropped.
  base::Result<void> close();
  bool running() const { return state_ == State::running; }

 private:
  enum class State { waitSlot, opening, pty, starting, running, closing, gone };
  // Where the start stands, settled between the loop and a caller that withdraws.
  enum class Gate { open, requested, started, withdrawn };

  bool step();
  void abort(const base::Error& why);
  bool advance();
  // Moves the gate on; false when it was not at `from` (the caller withdrew, or it had moved on before).
  bool pass(Gate from, Gate to) { return gate_.compare_exchange_strong(from, to); }
  bool withdrawn() const { return gate_.load() == Gate::withdrawn; }
  void fail(const base::Error& why);
  void reportStartFailure(const base::Error& why);
  void finish(std::optional<base::Error> error);
  void reportEnd(std::optional<base::Error> error);
  void release();
  void resume();
  void takeBuffered();
  bool flushInput();
  // After a failed write: the remote closed its end, as opposed to the write itself failing.
  bool remoteGone() const;
  void output(std::string_view bytes, bool isStderr);
  bool room() const { return !hooks_.hasRoom || hooks_.hasRoom(); }

  static int onData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* self);
  static void onClose(ssh_session, ssh_channel, void* self);
  static void onExitStatus(ssh_session, ssh_channel, int status, void* self);
  static void onExitSignal(ssh_session, ssh_channel, const char* signal, int core, const char* msg, const char* lang,
                           void* self);

  Loop& loop_;
  const ChannelRequest request_;
  ChannelHooks hooks_;
  std::optional<SudoPrompt> prompt_;
  std::atomic<Gate> gate_ = Gate::open;
  std::atomic<bool> givenUp_ = false;
  State state_ = State::waitSlot;
  ssh_channel channel_ = nullptr;
  ssh_channel_callbacks_struct callbacks_{};
  bool held_ = false;     // output waits for room, in libssh or in heldOutput_
  bool refused_ = false;  // onData left bytes in libssh since resume() last looked
  // What was taken out of libssh's buffers at once and waits here for room: each read of libssh's
  // buffer opens the peer's window again, so reading it piece by piece as room comes would let the
  // peer run ahead without bound.
  struct HeldOutput {
    std::string bytes;
    std::size_t sent = 0;
    bool isStderr = false;
  };
  std::deque<HeldOutput> heldOutput_;
  bool inOutput_ = false;
  bool closeRequested_ = false;
  int openRefusals_ = 0;
  std::chrono::steady_clock::time_point retryAt_;
  bool remoteClosed_ = false;
  bool ended_ = false;
  std::string pendingInput_;
  bool inputClosed_ = false;
  bool eofSent_ = false;
  ChannelEnd end_;
};

}  // namespace fixdesk::ssh
