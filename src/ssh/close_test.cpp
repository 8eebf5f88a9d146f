#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/context.h"
#include "ssh/channel_task.h"
#include "ssh/client.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::ssh {
namespace {

using namespace std::chrono_literals;

// What "returns at once" allows on a loaded machine; a Close that waits for the loop takes far longer.
constexpr auto kPrompt = 100ms;

base::Context within(base::Duration d) {
  return base::withTimeout(base::Context::background(), d).first;
}

// A Close made somewhere, and how long it took.
struct Timed {
  base::Result<void> result = base::fail("never called");
  base::Duration took{};
  base::Signal done;
  void close(Connector& c) {
    const auto start = base::Clock::now();
    result = c.Close();
    took = base::Clock::now() - start;
    done.fire();
  }
};

class CloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sshd = testing::Sshd::start();
    ASSERT_TRUE(sshd) << sshd.error().message();
    sshd_ = std::move(*sshd);
  }
  void TearDown() override {
    if (sshd_) sshd_->thaw();
    if (HasFailure() && sshd_) std::fprintf(stderr, "sshd log:\n%s\n", sshd_->log().c_str());
  }
  // A client around a loop the test holds too, so it can run code on the loop thread.
  std::unique_ptr<VfSshClient> wrap(const Dialled& d) {
    return std::make_unique<VfSshClient>(d.loop, sshd_->account().password, sshd_->clientOptions(), d.addr);
  }
  base::Result<Dialled> dialled() { return dial(sshd_->address(), sshd_->account(), sshd_->clientOptions()); }

  std::unique_ptr<testing::Sshd> sshd_;
};

TEST_F(CloseTest, OnTheLoopThread) {
  auto d = dialled();
  ASSERT_TRUE(d) << d.error().message();
  auto client = wrap(*d);
  Timed closed;
  ASSERT_TRUE(d->loop->post([&] { closed.close(*client); }));
  ASSERT_TRUE(closed.done.wait(within(5s)));
  EXPECT_TRUE(closed.result) << closed.result.error().message();
  EXPECT_LT(closed.took, kPrompt);
  EXPECT_EQ(client->Exec("true").err->message(), "connection to device closed while running command");
  client.reset();   // joins the keep-alive thread
  d->loop.reset();  // the last owner: joins the loop thread
}

// The loop thread busy in something that waits for a lock the closing thread holds.
TEST_F(CloseTest, UnderALockTheLoopWaitsFor) {
  auto d = dialled();
  ASSERT_TRUE(d) << d.error().message();
  auto client = wrap(*d);
  std::mutex mu;
  Timed closed;
  {
    std::unique_lock hold(mu);
    base::Signal waiting;
    ASSERT_TRUE(d->loop->post([&] {
      waiting.fire();
      std::lock_guard wait(mu);
    }));
    ASSERT_TRUE(waiting.wait(within(5s)));
    closed.close(*client);
  }
  EXPECT_TRUE(closed.result) << closed.result.error().message();
  EXPECT_LT(closed.took, kPrompt);
  client.reset();
  d->loop.reset();
}

// libssh polls everything the loop polls inside a call such as a channel's open, the loop's wake-up
// included: a Close made just before such a call still ends the loop, also when no packet comes after.
TEST_F(CloseTest, BeforeAStepPollsInsideLibssh) {
  auto d = dialled();
  ASSERT_TRUE(d) << d.error().message();
  auto client = wrap(*d);
  Loop& loop = *d->loop;
  sshd_->freeze();
  ASSERT_TRUE(loop.post([&] {
    loop.addTask({[&] {
                    (void)client->Close();
                    (void)ssh_channel_open_session(ssh_channel_new(loop.session()));  // freed with the session
                    return true;
                  },
                  [](const base::Error&) {}});
  }));
  EXPECT_TRUE(loop.dead().wait(within(5s)));  // before the fix the loop slept until the next packet
  client.reset();
  d->loop.reset();
}

// The connection's own death callback runs on the loop thread; a Close there is the first, and it
// reports how the connection ended. Later calls report nothing.
TEST_F(CloseTest, InTheDeathCallbackReportsTheDeath) {
  auto d = dialled();
  ASSERT_TRUE(d) << d.error().message();
  auto client = wrap(*d);
  Timed closed;
  auto onDeath = d->loop->dead().subscribe([&] { closed.close(*client); });
  sshd_->dropConnections();
  ASSERT_TRUE(closed.done.wait(within(10s)));
  ASSERT_FALSE(closed.result);
  EXPECT_FALSE(base::errorIs(closed.result.error(), ErrConnectionClosed)) << closed.result.error().message();
  EXPECT_FALSE(closed.result.error().message().empty());
  EXPECT_LT(closed.took, kPrompt);
  EXPECT_TRUE(client->Close());
  onDeath.reset();
  client.reset();
  d->loop.reset();
}

// Noticing the death first (as the keep-alive task does) does not take the report from the owner's Close.
TEST_F(CloseTest, AfterTheConnectionDiedReportsWhyOnce) {
  auto client = VfSshClient::New(sshd_->address(), sshd_->account(), sshd_->clientOptions());
  ASSERT_TRUE(client) << client.error().message();
  sshd_->dropConnections();
  ASSERT_TRUE((*client)->done().wait(within(10s)));
  const auto first = (*client)->Close();
  ASSERT_FALSE(first);
  EXPECT_FALSE(base::errorIs(first.error(), ErrConnectionClosed)) << first.error().message();
  EXPECT_TRUE((*client)->Close());
}

// A command cut short by the connection's end says so in the one text callers know, whatever the
// library reported.
TEST_F(CloseTest, ACommandWhoseConnectionDropsReportsItClosedWhileRunning) {
  auto client = VfSshClient::New(sshd_->address(), sshd_->account(), sshd_->clientOptions());
  ASSERT_TRUE(client) << client.error().message();
  const auto marks = sshd_->dir() / "marks";  // where the test account may write
  std::filesystem::create_directory(marks);
  std::filesystem::permissions(marks, std::filesystem::perms::all);
  const auto started = marks / "started";
  CommandOutput out;
  std::jthread command([&] { out = (*client)->Exec("touch '" + started.string() + "'; sleep 5"); });
  const auto limit = base::Clock::now() + 10s;
  while (!std::filesystem::exists(started) && base::Clock::now() < limit) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(started));
  sshd_->dropConnections();
  command.join();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.err->message(), "connection to device closed while running command");
}

TEST_F(CloseTest, FromAKeepAliveProbe) {
  auto options = sshd_->clientOptions();
  options.keepAliveInterval = 50ms;
  std::atomic<VfSshClient*> self = nullptr;
  Timed closed;
  options.onKeepAliveProbe = [&](bool) {
    if (auto* c = self.load(); c && !closed.done.fired()) closed.close(*c);
  };
  auto client = VfSshClient::New(sshd_->address(), sshd_->account(), options);
  ASSERT_TRUE(client) << client.error().message();
  self = client->get();
  ASSERT_TRUE(closed.done.wait(within(5s)));
  EXPECT_TRUE(closed.result) << closed.result.error().message();
  EXPECT_LT(closed.took, kPrompt);
  client->reset();
}

TEST_F(CloseTest, WhileADownloadStallsOnAFrozenPeer) {
  auto client = VfSshClient::New(sshd_->address(), sshd_->account(), sshd_->clientOptions());
  ASSERT_TRUE(client) << client.error().message();
  // Sparse, so it costs no disk, and far too big to finish before the peer freezes.
  const auto remote = sshd_->dir() / "huge.bin";
  std::ofstream{remote}.close();
  std::filesystem::resize_file(remote, 4ull << 30);
  ::chmod(remote.c_str(), 0644);
  const auto local = sshd_->dir() / "huge.copy";
  base::Result<void> copied;
  base::Signal finished;
  std::jthread download([&] {
    copied = (*client)->Download(remote.string(), local.string());
    finished.fire();
  });
  // Frozen once the copy runs: the download thread is blocked in it.
  const auto limit = base::Clock::now() + 10s;
  std::error_code ec;
  while (std::filesystem::file_size(local, ec) == 0 && base::Clock::now() < limit) std::this_thread::sleep_for(10ms);
  ASSERT_GT(std::filesystem::file_size(local, ec), 0u);
  sshd_->freeze();
  Timed closed;
  closed.close(**client);
  EXPECT_TRUE(closed.result) << closed.result.error().message();
  EXPECT_LT(closed.took, kPrompt);
  ASSERT_TRUE(finished.wait(within(5s)));
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message(), "connection closed");
  download.join();
  client->reset();
}

// When the loop thread itself lets go of the last owner, it cannot join itself: it stops, ends every
// task and finishes on its own.
TEST_F(CloseTest, LastOwnerLetGoOnTheLoopThread) {
  auto d = dialled();
  ASSERT_TRUE(d) << d.error().message();
  base::Signal started, ended;
  std::string endError;
  auto task = std::make_shared<ChannelTask>(*d->loop, commandRequest("sleep 30"),
                                            ChannelHooks{.output = [](std::string_view, bool) {},
                                                         .hasRoom = {},
                                                         .started = [&](base::Result<void>) { started.fire(); },
                                                         .ended =
                                                             [&](ChannelEnd end) {
                                                               endError = end.error ? end.error->message() : "none";
                                                               ended.fire();
                                                             }});
  ASSERT_TRUE(task->post());
  ASSERT_TRUE(started.wait(within(5s)));
  task.reset();
  // From here nothing of the loop may be touched: the posted work holds its only owner.
  Loop* loop = d->loop.get();
  ASSERT_TRUE(loop->post([last = std::move(d->loop)] {}));
  ASSERT_TRUE(ended.wait(within(5s)));
  EXPECT_EQ(endError, "connection closed");
}

}  // namespace
}  // namespace fixdesk::ssh
