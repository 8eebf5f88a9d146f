#include "ssh/live_session.h"

#include <atomic>

#include "ssh/result_slot.h"

namespace fixdesk::ssh {

SshLiveSession::SshLiveSession(std::shared_ptr<Loop> loop, std::shared_ptr<base::Channel<std::string>> out)
    : loop_(std::move(loop)), out_(std::move(out)) {}

SshLiveSession::~SshLiveSession() {
  if (sess_) loop_->post([sess = sess_] { (void)sess->close(); });
}

base::Result<std::shared_ptr<SshLiveSession>> SshLiveSession::open(const std::shared_ptr<Loop>& loop,
                                                                   ChannelRequest request,
                                                                   std::optional<std::string> sudoPassword) {
  std::weak_ptr<Loop> weak = loop;
  // When output was held back for want of room, the reader taking a chunk wakes the loop to move
  // it on; otherwise taking costs the loop nothing.
  auto starved = std::make_shared<std::atomic<bool>>(false);
  auto out = std::make_shared<base::Channel<std::string>>(kOutputQueueChunks, [weak, starved] {
    if (!starved->exchange(false)) return;
    if (auto l = weak.lock()) l->wake();
  });
  auto session = std::make_shared<SshLiveSession>(loop, out);
  auto started = makeSlot<base::Result<std::shared_ptr<ChannelTask>>>();
  auto push = [out](std::string_view bytes) {
    if (bytes.empty()) return;
    std::string chunk(bytes);
    out->trySend(chunk);  // room was checked first, and only the loop pushes
  };
  auto prompt = sudoPassword ? std::make_shared<SudoPrompt>(*sudoPassword) : nullptr;
  auto taskRef = std::make_shared<std::weak_ptr<ChannelTask>>();

  ChannelHooks hooks{
      .output =
          [push, prompt, taskRef](std::string_view bytes, bool isStderr) {
            if (!prompt) return push(bytes);
            push(prompt->filter(bytes, isStderr, [&](std::string answer) {
              if (auto t = taskRef->lock()) (void)t->write(answer);
            }));
          },
      .hasRoom =
          [out, starved] {
            if (!out->full()) return true;
            starved->store(true);
            return !out->full();  // a chunk taken before the flag was seen must not be missed
          },
      .started =
          [started, taskRef](base::Result<void> r) {
            if (!r) return started->put(base::fail(r.error()));
            started->put(taskRef->lock());
          },
      .ended =
          [out, prompt, push](ChannelEnd) {
            if (prompt) {
              // Whatever partial prompt was held back is plain output after all; the queue may be
              // full, and then it is dropped rather than blocking the loop.
              push(prompt->rest());
            }
            out->close();
          },
  };
  const bool posted = loop->post([loop = loop.get(), request = std::move(request), hooks = std::move(hooks), taskRef] {
    *taskRef = ChannelTask::start(*loop, request, hooks);
  });
  if (!posted) return base::fail(ErrConnectionClosed);
  base::waitAny({&started->ready()});
  auto task = started->take();
  if (!task) return base::fail(task.error());
  session->sess_ = *task;
  return session;
}

base::Result<void> SshLiveSession::onLoop(std::function<base::Result<void>(ChannelTask&)> fn) {
  auto slot = makeSlot<base::Result<void>>();
  if (!loop_->post([slot, fn = std::move(fn), sess = sess_] { slot->put(fn(*sess)); })) {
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

base::Result<void> SshLiveSession::Write(const std::string& bytes) {
  return onLoop([bytes](ChannelTask& t) { return t.write(bytes); });
}

}  // namespace fixdesk::ssh
