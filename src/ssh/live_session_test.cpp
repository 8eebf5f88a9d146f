#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ssh/client.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::ssh {
namespace {

std::string expectedSeq(int n) {
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 8);
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\n";
  return s;
}

// Output nobody reads fills the queue and then waits in libssh behind a shut window; the
// connection stays usable meanwhile, and once the reader comes nothing is lost or reordered.
TEST(LiveSession, BackPressureHoldsOutputAndLosesNothing) {
  auto sshd = testing::Sshd::start();
  ASSERT_TRUE(sshd) << sshd.error().message();
  auto client = VfSshClient::New((*sshd)->address(), (*sshd)->account(), (*sshd)->clientOptions());
  ASSERT_TRUE(client) << client.error().message();

  constexpr int kLines = 500000;  // about 3.4 MB: more than the queue and the window together
  auto stream = (*client)->StreamCommand("seq 1 " + std::to_string(kLines));
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*client)->Exec("echo beside").output, "beside\n");

  std::string all;
  while (auto chunk = (*stream)->Output().recv()) all += *chunk;
  EXPECT_TRUE(all == expectedSeq(kLines)) << all.size() << " bytes";
}

// Terminals and streams leave room for commands: one over the limit fails at once and says why, and
// a session that ended gives its place back.
TEST(LiveSession, SessionsLeaveChannelsForCommands) {
  auto sshd = testing::Sshd::start();
  ASSERT_TRUE(sshd) << sshd.error().message();
  auto client = VfSshClient::New((*sshd)->address(), (*sshd)->account(), (*sshd)->clientOptions());
  ASSERT_TRUE(client) << client.error().message();
  std::vector<std::shared_ptr<LiveSession>> sessions;
  for (std::size_t i = 0; i < kMaxLiveSessions; ++i) {
    auto s = i % 2 ? (*client)->OpenShell() : (*client)->StreamCommand("cat");
    ASSERT_TRUE(s) << i << ": " << s.error().message();
    sessions.push_back(*s);
  }
  const auto start = base::Clock::now();
  auto over = (*client)->StreamCommand("cat");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "at most 8 terminals and live logs can be open on a device at once");
  EXPECT_LT(base::Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ((*client)->Exec("echo beside").output, "beside\n");

  ASSERT_TRUE(sessions.back()->Close());
  while (sessions.back()->Output().recv()) {
  }
  auto again = (*client)->OpenShell();
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE((*again)->Close());
}

// A reader slower than the appliance: what waits between them stays within a few windows, however
// long it goes on (libssh re-opens the peer's window on every read of its buffer).
TEST(LiveSession, ASlowReaderHoldsThePeerBackWithinAFewWindows) {
  auto sshd = testing::Sshd::start();
  ASSERT_TRUE(sshd) << sshd.error().message();
  auto client = VfSshClient::New((*sshd)->address(), (*sshd)->account(), (*sshd)->clientOptions());
  ASSERT_TRUE(client) << client.error().message();

  // The remote writer reports each second how much it got rid of, so the test knows how far ahead
  // of the reader it ran.
  const auto progress = (*sshd)->dir() / "written";
  std::ofstream(progress).close();
  std::filesystem::permissions(progress, std::filesystem::perms::all);  // the test account writes it
  auto stream =
      (*client)->StreamCommand("dd if=/dev/zero bs=65536 count=100000 status=progress 2>'" + progress.string() + "'");
  ASSERT_TRUE(stream) << stream.error().message();
  auto written = [&] {
    std::ifstream in(progress);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto last = text.find_last_of('\r', text.size() > 1 ? text.size() - 2 : 0);
    return std::strtoull(text.c_str() + (last == std::string::npos ? 0 : last + 1), nullptr, 10);
  };

  constexpr std::size_t kAheadLimit = 16u << 20;
  std::size_t taken = 0, mostAhead = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
  while (std::chrono::steady_clock::now() < end) {
    auto chunk = (*stream)->Output().recv();
    if (!chunk) break;
    taken += chunk->size();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the slow reader
    const std::size_t w = written();
    mostAhead = std::max(mostAhead, w - std::min(w, taken));
  }
  ASSERT_TRUE((*stream)->Close());
  EXPECT_GT(taken, 1u << 20);
  EXPECT_LT(mostAhead, kAheadLimit) << "taken " << taken;
}

}  // namespace
}  // namespace fixdesk::ssh
