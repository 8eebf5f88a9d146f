#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "ssh/client.h"
#include "ssh/sftp_download.h"
#include "ssh/testing/read_file.h"
#include "ssh/testing/sshd.h"
#include "ssh/testing/watchdog.h"

namespace fixdesk::ssh {
namespace {

using testing::readAll;

using namespace std::chrono_literals;

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sshd = testing::Sshd::start();
    ASSERT_TRUE(sshd) << sshd.error().message();
    sshd_ = std::move(*sshd);
    auto client = VfSshClient::New(sshd_->address(), sshd_->account(), sshd_->clientOptions());
    ASSERT_TRUE(client) << client.error().message();
    client_ = std::move(*client);
  }
  std::unique_ptr<testing::Sshd> sshd_;
  std::unique_ptr<VfSshClient> client_;
};

TEST_F(DownloadTest, CopiesByteForByte) {
  // Not a multiple of the read size, so the last read comes back short.
  std::string content(5 * 1024 * 1024 + 12345, '\0');
  std::mt19937 gen(7);
  for (auto& c : content) c = static_cast<char>(gen());
  const auto remote = sshd_->dir() / "bundle.tar.gz";
  std::ofstream(remote, std::ios::binary) << content;
  ::chmod(remote.c_str(), 0644);
  const auto local = sshd_->dir() / "copy.tar.gz";
  const mode_t mask = ::umask(022);
  ::umask(mask);
  auto ok = client_->Download(remote.string(), local.string());
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_TRUE(readAll(local) == content);
  struct stat st {};
  ASSERT_EQ(::stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  const auto missing = client_->Download((sshd_->dir() / "absent").string(), local.string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "sftp: no such file");
  EXPECT_EQ(client_->Exec("echo usable").output, "usable\n");
}

TEST_F(DownloadTest, CutByClose) {
  // Sparse, so it costs no disk, and far too big to finish before the peer freezes.
  const auto remote = sshd_->dir() / "huge.bin";
  std::ofstream{remote}.close();
  std::filesystem::resize_file(remote, 4ull << 30);
  ::chmod(remote.c_str(), 0644);
  base::Result<void> result;
  std::jthread download([&] { result = client_->Download(remote.string(), (sshd_->dir() / "huge.copy").string()); });
  sshd_->freeze();  // the copy now stalls for good
  ASSERT_TRUE(client_->Close());
  download.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "connection closed");
}

// A peer whose first reply claims a length of about four gigabytes and then streams without end: the
// copy fails at once instead of piling the bytes up while it waits for the rest.
TEST(DownloadFromBadPeer, OversizedPacketRefused) {
  auto sshd = testing::Sshd::start("ForceCommand printf '\\377\\377\\377\\360'; exec cat /dev/zero");
  ASSERT_TRUE(sshd) << sshd.error().message();
  auto client = VfSshClient::New((*sshd)->address(), (*sshd)->account(), (*sshd)->clientOptions());
  ASSERT_TRUE(client) << client.error().message();
  base::Result<void> result;
  {
    testing::Watchdog dog(10s, [&] { (void)(*client)->Close(); });  // before the fix the copy waited forever
    result = (*client)->Download("/any", ((*sshd)->dir() / "copy").string());
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "sftp: packet of 4294967280 bytes is too large");
}

// An SFTP server that stops answering, or answers every read with no bytes, while the SSH server
// still answers keep-alives: the copy gives up after the stall bound instead of holding on for ever.
TEST(DownloadFromStalledServer, GivesUpAfterTheStallBound) {
  // Answers the version and the open, then every read with no data.
  const auto emptyReads = std::filesystem::path(::testing::TempDir()) / "fixdesk-empty-sftp.py";
  std::ofstream(emptyReads) << R"(import struct, sys
i, o = sys.stdin.buffer, sys.stdout.buffer
def read(n):
    b = i.read(n)
    if len(b) < n: sys.exit(0)
    return b
while True:
    p = read(struct.unpack(">I", read(4))[0])
    if p[0] == 1: out = bytes([2]) + struct.pack(">I", 3)
    elif p[0] == 3: out = bytes([102]) + p[1:5] + struct.pack(">I", 1) + b"h"
    elif p[0] == 5: out = bytes([103]) + p[1:5] + struct.pack(">I", 0)
    else: out = bytes([101]) + p[1:5] + struct.pack(">I", 0)
    o.write(struct.pack(">I", len(out)) + out)
    o.flush()
)";
  ::chmod(emptyReads.c_str(), 0644);
  const std::string servers[] = {"exec cat >/dev/null", "exec python3 " + emptyReads.string()};
  for (const auto& server : servers) {
    auto sshd = testing::Sshd::start("ForceCommand " + server);
    ASSERT_TRUE(sshd) << sshd.error().message();
    auto options = (*sshd)->clientOptions();
    options.downloadStallBound = 300ms;
    auto client = VfSshClient::New((*sshd)->address(), (*sshd)->account(), options);
    ASSERT_TRUE(client) << client.error().message();
    base::Result<void> result;
    {
      testing::Watchdog dog(10s, [&] { (void)(*client)->Close(); });  // before the fix the copy waited forever
      result = (*client)->Download("/any", ((*sshd)->dir() / "copy").string());
    }
    ASSERT_FALSE(result) << server;
    EXPECT_EQ(result.error().message(), "no data for 300ms") << server;
    EXPECT_TRUE((*client)->Alive(5s)) << server;
  }
}

// A copy handed to a connection that is already gone ends at once, and nothing of it is left behind:
// the channel and the copy must not keep each other alive.
TEST_F(DownloadTest, OnADeadConnectionLeavesNothingBehind) {
  auto d = dial(sshd_->address(), sshd_->account(), sshd_->clientOptions());
  ASSERT_TRUE(d) << d.error().message();
  auto result = std::make_shared<base::Result<void>>(base::fail("not reported"));
  base::Signal reported;
  std::weak_ptr<void> copy;  // lives exactly as long as the copy's done callback
  // Runs on the loop thread once the connection is dead; the loop still accepts work then.
  auto onDeath = d->loop->dead().subscribe([&] {
    auto token = std::make_shared<int>(0);
    copy = token;
    SftpDownload::post(*d->loop, "/etc/hostname", (sshd_->dir() / "hostname").string(),
                       [token, result, &reported](base::Result<void> r) {
                         *result = std::move(r);
                         reported.fire();
                       });
  });
  d->loop->stop();
  ASSERT_TRUE(reported.wait(base::withTimeout(base::Context::background(), 5s).first));
  EXPECT_EQ(result->error().message(), "connection closed");
  onDeath.reset();
  d->loop.reset();  // joins the loop thread: all its work is done
  EXPECT_TRUE(copy.expired());
}

}  // namespace
}  // namespace fixdesk::ssh
