/*
 * Tests the rewriting of known_hosts and the changed-key message on temporary files, with no SSH
 * server. One test runs forgetHost on a fresh copy of the same file for each address, and another
 * makes it wait behind a held KnownHostsLock while a key is appended.
 */
#include "ssh/known_hosts.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <fstream>
#include <memory>
#include <thread>

#include "ssh/testing/read_file.h"

namespace fixdesk::ssh {
namespace {

using testing::readAll;

TEST(KnownHosts, ForgetHostRemovesOnlyThatAddress) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "known_hosts_forget";
  // Covers a comment, a bare host, the same host on another port, a host sharing its line, and an
  // unrelated host.
  const std::string file =
      "# kept comment\n"
      "10.0.0.5 ssh-ed25519 AAAAkeyA\n"
      "[10.0.0.5]:2222 ssh-ed25519 AAAAkeyB\n"
      "10.0.0.6,10.0.0.5 ecdsa-sha2-nistp256 AAAAkeyC\n"
      "10.0.0.7 ssh-ed25519 AAAAkeyD\n";
  const struct {
    const char* address;
    bool removed;
    // Null means the file must stay exactly as it was.
    const char* left;
  } cases[] = {
      {"10.0.0.5", true,
       "# kept comment\n[10.0.0.5]:2222 ssh-ed25519 AAAAkeyB\n10.0.0.6 ecdsa-sha2-nistp256 AAAAkeyC\n"
       "10.0.0.7 ssh-ed25519 AAAAkeyD\n"},
      {"10.0.0.5:2222", true,
       "# kept comment\n10.0.0.5 ssh-ed25519 AAAAkeyA\n10.0.0.6,10.0.0.5 ecdsa-sha2-nistp256 AAAAkeyC\n"
       "10.0.0.7 ssh-ed25519 AAAAkeyD\n"},
      {"10.0.0.9", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Written anew for each case, since forgetHost changes it.
    std::ofstream(path) << file;
    auto removed = forgetHost(path, c.address);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed, c.removed);
    EXPECT_EQ(readAll(path), c.left ? c.left : file);
  }
  std::filesystem::remove(path);
  // A missing file gives false, not an error.
  EXPECT_EQ(forgetHost(path, "10.0.0.5"), false);
}

// A key recorded while another address is forgotten stays recorded.
TEST(KnownHosts, ForgetHostWaitsForAKeyBeingRecorded) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "known_hosts_concurrent";
  std::ofstream(path) << "10.0.0.5 ssh-ed25519 AAAAkeyA\n";
  base::Result<bool> removed = false;
  // Stands in for a thread recording a key; the pointer lets the lock be released midway.
  auto recording = std::make_unique<KnownHostsLock>(path);
  // The forget has come as far as the lock once it opens the lock's file.
  base::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
  // Added after the lock above created and opened its file, so that opening is not counted, and
  // before the thread starts, so the forget's opening cannot be missed.
  ASSERT_GE(::inotify_add_watch(watch.get(), (path.string() + ".lock").c_str(), IN_OPEN), 0);
  std::jthread forget([&] { removed = forgetHost(path, "10.0.0.5"); });
  pollfd opened{.fd = watch.get(), .events = POLLIN, .revents = 0};
  ASSERT_EQ(::poll(&opened, 1, 10'000), 1) << "the forget does not take the lock";
  // Appended while the lock is still held. A forgetHost that read the file before taking the lock
  // would write it back without this line.
  std::ofstream(path, std::ios::app) << "10.0.0.8 ssh-ed25519 AAAAkeyE\n";
  recording.reset();
  // The thread writes `removed`, so it is read only after the join.
  forget.join();
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(*removed);
  EXPECT_EQ(readAll(path), "10.0.0.8 ssh-ed25519 AAAAkeyE\n");
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + ".lock");
}

TEST(KnownHosts, ChangedKeyMessageNamesAddressBothKeysAndRemedy) {
  EXPECT_EQ(hostKeyChangedError({"10.0.0.5:22", "SHA256:old", "SHA256:new"}).message(),
            "host key of 10.0.0.5:22 has changed (recorded SHA256:old, presented SHA256:new); if the device was "
            "reinstalled, forget the old key with: fixdesk --forget-host 10.0.0.5:22");
}

}  // namespace
}  // namespace fixdesk::ssh
