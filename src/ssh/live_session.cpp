#include "ssh/live_session.h"

#include <atomic>

#include "ssh/result_slot.h"

namespace fixdesk::ssh {

SshLiveSession::SshLiveSession(std::shared_ptr<Loop> loop, std::shared_ptr<base::Channel<std::string>> out,
                               std::shared_ptr<ChannelTask> channel, std::shared_ptr<std::atomic<int>> exitStatus)
    : loop_(std::move(loop)), out_(std::move(out)), channel_(std::move(channel)), exitStatus_(std::move(exitStatus)) {}

SshLiveSession::~SshLiveSession() {
  loop_->post([channel = channel_] { (void)channel->close(); });
}

base::Result<std::shared_ptr<SshLiveSession>> SshLiveSession::open(const std::shared_ptr<Loop>& loop,
                                                                   ChannelRequest request, base::Duration startBound,
                                                                   std::function<void()> onEnd) {
  std::weak_ptr<Loop> weak = loop;
  // When output was held back for want of room, the reader taking a chunk wakes the loop to move
  // it on; otherwise taking costs the loop nothing.
  auto starved = std::make_shared<std::atomic<bool>>(false);
  auto out = std::make_shared<base::Channel<std::string>>(kOutputQueueChunks, [weak, starved] {
    if (!starved->exchange(false)) return;
    if (auto l = weak.lock()) l->wake();
  });
  auto started = makeSlot<base::Result<void>>();
  auto exitStatus = std::make_shared<std::atomic<int>>(kNoExitStatus);
  ChannelHooks hooks{
      .output =
          [out](std::string_view bytes, bool) {
            if (bytes.empty()) return;
            std::string chunk(bytes);
            // Room was checked first, and only the loop pushes; only a sudo prompt's held-back rest at the
            // end comes unasked, and a full queue drops it rather than blocking the loop.
            out->trySend(chunk);
          },
      .hasRoom =
          [out, starved] {
            if (!out->full()) return true;
            starved->store(true);
            return !out->full();  // a chunk taken before the flag was seen must not be missed
          },
      .started = [started](base::Result<void> r) { started->put(std::move(r)); },
      .ended =
          [out, exitStatus, onEnd](ChannelEnd end) {
            if (end.exitStatus) exitStatus->store(*end.exitStatus);
            out->close();
            onEnd();
          },
  };
  auto channel = std::make_shared<ChannelTask>(*loop, std::move(request), std::move(hooks));
  if (!channel->post()) {
    onEnd();  // no hook runs for a task the loop never took
    return base::fail(ErrConnectionClosed);
  }
  if (!base::waitAny({&started->ready()}, base::Clock::now() + startBound) &&
      channel->withdraw(WithdrawUntil::started)) {
    return base::fail(notStartedError("session", startBound));
  }
  base::waitAny({&started->ready()});  // it started in time: the report is on its way
  if (auto r = started->take(); !r) return base::fail(r.error());
  return std::make_shared<SshLiveSession>(loop, std::move(out), std::move(channel), std::move(exitStatus));
}

base::Result<void> SshLiveSession::onLoop(std::function<base::Result<void>(ChannelTask&)> fn) {
  auto slot = makeSlot<base::Result<void>>();
  if (!loop_->post([slot, fn = std::move(fn), channel = channel_] { slot->put(fn(*channel)); })) {
    return base::fail(ErrConnectionClosed);
  }
  base::waitAny({&slot->ready()});
  return slot->take();
}

base::Result<void> SshLiveSession::Close() {
  return onLoop([](ChannelTask& t) { return t.close(); });
}

base::Result<void> SshLiveSession::Resize(int columns, int rows) {
  return onLoop([columns, rows](ChannelTask& t) { return t.resize(columns, rows); });
}

std::optional<int> SshLiveSession::ExitStatus() const {
  const int status = exitStatus_->load();
  return status == kNoExitStatus ? std::nullopt : std::optional<int>(status);
}

base::Result<void> SshLiveSession::Write(const std::string& bytes) {
  return onLoop([bytes](ChannelTask& t) { return t.write(bytes); });
}

}  // namespace fixdesk::ssh
