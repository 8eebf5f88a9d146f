#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/clock.h"
#include "ssh/channel_task.h"
#include "ssh/connector.h"
#include "ssh/loop.h"

namespace fixdesk::ssh {

inline constexpr std::size_t kOutputQueueChunks = 64;
inline constexpr const char* kShellTerm = "xterm-256color";
inline constexpr int kShellRows = 40;
inline constexpr int kShellColumns = 120;
inline constexpr int kNoExitStatus = -1;

// A shell or streamed command on a connection. Output goes to a queue of 64 chunks; when it is
// full, output waits in libssh and the peer is held back by the channel window.
class SshLiveSession final : public LiveSession {
 public:
  // Opens the channel and waits until the shell or command has started, for a channel slot and the start
  // at most startBound: then the open is withdrawn and fails with "session did not start within ...".
  // onEnd runs once when the channel has ended, also when it never started.
  static base::Result<std::shared_ptr<SshLiveSession>> open(const std::shared_ptr<Loop>& loop, ChannelRequest request,
                                                            base::Duration startBound, std::function<void()> onEnd);

  // exitStatus is filled by the channel's end, before out is closed.
  SshLiveSession(std::shared_ptr<Loop> loop, std::shared_ptr<base::Channel<std::string>> out,
                 std::shared_ptr<ChannelTask> channel, std::shared_ptr<std::atomic<int>> exitStatus);
  // A session dropped without Close still ends, so its channel and slot are not held forever.
  ~SshLiveSession() override;

  base::Result<void> Close() override;
  base::Channel<std::string>& Output() override { return *out_; }
  base::Result<void> Resize(int columns, int rows) override;
  base::Result<void> Write(const std::string& bytes) override;
  std::optional<int> ExitStatus() const override;

 private:
  // Runs fn on the loop thread with the channel and waits for its result.
  base::Result<void> onLoop(std::function<base::Result<void>(ChannelTask&)> fn);

  const std::shared_ptr<Loop> loop_;
  const std::shared_ptr<base::Channel<std::string>> out_;
  const std::shared_ptr<ChannelTask> channel_;
  const std::shared_ptr<std::atomic<int>> exitStatus_;  // kNoExitStatus until reported
};

}  // namespace fixdesk::ssh
