#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ssh/channel_task.h"
#include "ssh/client.h"
#include "ssh/testing/sshd.h"
#include "ssh/testing/watchdog.h"

namespace fixdesk::ssh {
namespace {

using namespace std::chrono_literals;

constexpr auto kGiveUp = 300ms;
// Long enough for a loaded machine; only reached when something waits that should not.
constexpr auto kRescue = 10s;

// A connection of one channel slot, so anything opened beside a held slot has to queue.
class ChannelSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sshd = testing::Sshd::start();
    ASSERT_TRUE(sshd) << sshd.error().message();
    sshd_ = std::move(*sshd);
    // A command that runs leaves a mark here, where the test account may write.
    marks_ = sshd_->dir() / "marks";
    std::filesystem::create_directory(marks_);
    std::filesystem::permissions(marks_, std::filesystem::perms::all);
    auto options = sshd_->clientOptions();
    options.maxChannels = 1;
    options.commandBound = kGiveUp;
    options.openBound = kGiveUp;
    auto client = VfSshClient::New(sshd_->address(), sshd_->account(), options);
    ASSERT_TRUE(client) << client.error().message();
    client_ = std::move(*client);
  }
  void TearDown() override {
    if (sshd_) sshd_->thaw();
    if (HasFailure() && sshd_) std::fprintf(stderr, "sshd log:\n%s\n", sshd_->log().c_str());
  }

  // A stream that holds the one slot until it is closed. It ends on the end of its input: a command
  // still running keeps its channel (and so the slot) after a close, until it exits.
  std::shared_ptr<LiveSession> holdSlot() {
    auto held = client_->StreamCommand("cat");
    EXPECT_TRUE(held) << held.error().message();
    return held ? *held : nullptr;
  }
  std::string mark(const std::string& name) const { return "touch " + (marks_ / name).string(); }
  bool marked(const std::string& name) const { return std::filesystem::exists(marks_ / name); }
  // Once this returns, whatever queued for the slot before it has had its turn. A try that gives up
  // (the slot came free later than the short bound) is withdrawn, and the next one queues again.
  void afterQueue() {
    const auto limit = base::Clock::now() + kRescue;
    CommandOutput out;
    do {
      out = client_->Exec("echo after");
    } while (!out.ok() && base::Clock::now() < limit);
    ASSERT_TRUE(out.ok()) << out.err->message();
    EXPECT_EQ(out.output, "after\n");
  }

  std::unique_ptr<testing::Sshd> sshd_;
  std::filesystem::path marks_;
  std::unique_ptr<VfSshClient> client_;
};

TEST_F(ChannelSlots, ErrorTexts) {
  EXPECT_EQ(notStartedError("session", kCommandBound).message(), "session did not start within 1m0s");
  EXPECT_EQ(notStartedError("download", kGiveUp).message(), "download did not start within 300ms");
}

// A command given up on while it waits for a slot is taken out of the queue: it never runs, not even
// when the slot frees long after its caller was told it failed (a reboot must not happen then).
TEST_F(ChannelSlots, QueuedCommandGivenUpNeverRuns) {
  auto held = holdSlot();
  ASSERT_TRUE(held);
  const auto out = client_->Exec(mark("late"));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.err->message(), notRespondedError(kGiveUp).message());
  ASSERT_TRUE(held->Close());
  afterQueue();
  EXPECT_FALSE(marked("late"));
}

// One that had started when its bound passed is left running, as an abandoned command always was.
TEST_F(ChannelSlots, StartedCommandGivenUpRunsOn) {
  // A bound a loaded machine starts the command within; the command outlasts it.
  auto options = sshd_->clientOptions();
  options.commandBound = 1s;
  auto client = VfSshClient::New(sshd_->address(), sshd_->account(), options);
  ASSERT_TRUE(client) << client.error().message();
  const auto out = (*client)->Exec("sleep 2; " + mark("finished"));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.err->message(), notRespondedError(1s).message());
  const auto limit = base::Clock::now() + kRescue;
  while (!marked("finished") && base::Clock::now() < limit) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(marked("finished"));
}

// Commands that never end, given up one after another, close their channels: the connection's slots do
// not run out, and commands and shells still start afterwards.
TEST_F(ChannelSlots, CommandsGivenUpAfterTheyStartedGiveTheirSlotsBack) {
  auto options = sshd_->clientOptions();
  options.commandBound = kGiveUp;
  auto client = VfSshClient::New(sshd_->address(), sshd_->account(), options);
  ASSERT_TRUE(client) << client.error().message();
  for (std::size_t i = 0; i < options.maxChannels + 2; ++i) {
    const auto out = (*client)->Exec("cat");  // ends only with its input
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.err->message(), notRespondedError(kGiveUp).message());
  }
  // The server lets a channel go once its command has seen the end of its input: allow it a moment.
  const auto limit = base::Clock::now() + kRescue;
  CommandOutput out;
  do {
    out = (*client)->Exec("echo after");
  } while (!out.ok() && base::Clock::now() < limit);
  ASSERT_TRUE(out.ok()) << out.err->message();
  EXPECT_EQ(out.output, "after\n");
  auto shell = (*client)->OpenShell();
  ASSERT_TRUE(shell) << shell.error().message();
  EXPECT_TRUE((*shell)->Close());
}

// Opening a stream, a shell or a download waits for a slot at most the open bound, then gives up for good.
TEST_F(ChannelSlots, QueuedOpensGiveUpAfterTheOpenBound) {
  auto held = holdSlot();
  ASSERT_TRUE(held);
  const auto remote = sshd_->dir() / "remote.txt";
  std::ofstream(remote) << "content\n";
  ::chmod(remote.c_str(), 0644);
  const auto local = sshd_->dir() / "local.txt";
  {
    testing::Watchdog dog(kRescue, [&] { (void)held->Close(); });  // before the fix these waited for the slot
    const auto start = base::Clock::now();
    auto stream = client_->StreamCommand(mark("stream"));
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message(), notStartedError("session", kGiveUp).message());
    auto shell = client_->OpenShell();
    ASSERT_FALSE(shell);
    EXPECT_EQ(shell.error().message(), notStartedError("session", kGiveUp).message());
    auto copied = client_->Download(remote.string(), local.string());
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message(), notStartedError("download", kGiveUp).message());
    EXPECT_LT(base::Clock::now() - start, kRescue);
  }
  ASSERT_TRUE(held->Close());
  afterQueue();
  EXPECT_FALSE(marked("stream"));
  EXPECT_FALSE(std::filesystem::exists(local));
}

// An open whose request went out to a silent peer gives up too; once the peer answers, the withdrawn
// channel is closed and its slot given back, and the stream it would have started never runs.
TEST_F(ChannelSlots, OpenToSilentPeerGivesUpAndFreesItsSlot) {
  sshd_->freeze();
  {
    testing::Watchdog dog(kRescue, [&] { sshd_->thaw(); });
    auto stream = client_->StreamCommand(mark("stream"));
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message(), notStartedError("session", kGiveUp).message());
  }
  sshd_->thaw();
  afterQueue();
  EXPECT_FALSE(marked("stream"));
  // The same for a shell, which is withdrawn when its open or pty request comes back.
  sshd_->freeze();
  {
    testing::Watchdog dog(kRescue, [&] { sshd_->thaw(); });
    auto shell = client_->OpenShell();
    ASSERT_FALSE(shell);
    EXPECT_EQ(shell.error().message(), notStartedError("session", kGiveUp).message());
  }
  sshd_->thaw();
  afterQueue();
}

// Many callers queued behind a held slot all give up on time, none of their work runs afterwards, and
// the queue is left clean for the next caller.
TEST_F(ChannelSlots, ManyQueuedCallersGiveUpAndNothingRunsLate) {
  auto held = holdSlot();
  ASSERT_TRUE(held);
  constexpr int kCommands = 12, kStreams = 4;
  std::vector<std::string> errors(kCommands + kStreams);
  {
    testing::Watchdog dog(kRescue, [&] { (void)held->Close(); });
    std::vector<std::jthread> callers;
    for (int i = 0; i < kCommands; ++i) {
      callers.emplace_back([&, i] {
        auto out = client_->Exec(mark("exec-" + std::to_string(i)));
        errors[i] = out.ok() ? "ran" : out.err->message();
      });
    }
    for (int i = 0; i < kStreams; ++i) {
      callers.emplace_back([&, i] {
        auto s = client_->StreamCommand(mark("stream-" + std::to_string(i)));
        errors[kCommands + i] = s ? "ran" : s.error().message();
      });
    }
  }
  for (int i = 0; i < kCommands; ++i) EXPECT_EQ(errors[i], notRespondedError(kGiveUp).message());
  for (int i = 0; i < kStreams; ++i) {
    EXPECT_EQ(errors[kCommands + i], notStartedError("session", kGiveUp).message());
  }
  ASSERT_TRUE(held->Close());
  afterQueue();
  for (const auto& entry : std::filesystem::directory_iterator(marks_)) ADD_FAILURE() << "ran late: " << entry.path();
}

// Closing the connection fails every open still waiting for a slot, at once.
TEST_F(ChannelSlots, QueuedOpensFailWhenTheConnectionCloses) {
  auto options = sshd_->clientOptions();
  options.maxChannels = 1;
  auto client = VfSshClient::New(sshd_->address(), sshd_->account(), options);
  ASSERT_TRUE(client) << client.error().message();
  auto& c = **client;
  auto held = c.StreamCommand("sleep 30");
  ASSERT_TRUE(held) << held.error().message();
  std::string streamError, commandError, downloadError;
  {
    std::jthread stream([&] {
      auto s = c.StreamCommand(mark("stream"));
      streamError = s ? "ran" : s.error().message();
    });
    std::jthread command([&] {
      auto out = c.Exec(mark("exec"));
      commandError = out.ok() ? "ran" : out.err->message();
    });
    std::jthread download([&] {
      auto r = c.Download("/etc/hostname", (sshd_->dir() / "hostname").string());
      downloadError = r ? "ran" : r.error().message();
    });
    std::this_thread::sleep_for(200ms);  // all three queued
    const auto start = base::Clock::now();
    ASSERT_TRUE(c.Close());
    stream.join();
    command.join();
    download.join();
    EXPECT_LT(base::Clock::now() - start, 5s);
  }
  EXPECT_EQ(streamError, "connection closed");
  EXPECT_EQ(commandError, "connection to device closed while running command");
  EXPECT_EQ(downloadError, "connection closed");
  EXPECT_FALSE(marked("stream"));
  EXPECT_FALSE(marked("exec"));
}

}  // namespace
}  // namespace fixdesk::ssh
