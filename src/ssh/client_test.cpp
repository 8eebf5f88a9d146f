/*
 * Runs the client against a server that the fixture starts anew for each test, mostly with
 * commands sent one after another over a single connection. A later command that works therefore
 * also shows that a timeout, an overrun or a failed command before it left the connection usable.
 * The host key test instead meets the server repeatedly, before and after its key changes, and
 * compares the answers with the known hosts file.
 */
#include "ssh/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "ssh/known_hosts.h"
#include "ssh/testing/read_file.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::ssh {
namespace {

using testing::readAll;

using namespace std::chrono_literals;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sshd = testing::Sshd::start();
    ASSERT_TRUE(sshd) << sshd.error().message();
    sshd_ = std::move(*sshd);
  }
  // Null after a recorded failure, so callers assert on the result before use; a fatal assertion
  // cannot stand here, as it only works in functions returning void.
  std::unique_ptr<VfSshClient> connect(ClientOptions options) {
    auto client = VfSshClient::New(sshd_->address(), sshd_->account(), std::move(options));
    EXPECT_TRUE(client) << client.error().message();
    return client ? std::move(*client) : nullptr;
  }
  std::unique_ptr<VfSshClient> connect() { return connect(sshd_->clientOptions()); }

  std::unique_ptr<testing::Sshd> sshd_;
};

TEST_F(ClientTest, ExecOutputInWireOrderAndExitStatus) {
  auto client = connect();
  ASSERT_TRUE(client);
  // The pauses keep the server from reading both pipes in one go.
  const struct {
    const char* command;
    const char* output;
    const char* error;
  } cases[] = {
      {"echo hello", "hello\n", nullptr},
      {"echo one; sleep 0.2; echo two >&2; sleep 0.2; echo three", "one\ntwo\nthree\n", nullptr},
      {"echo partial; exit 3", "partial\n", "Process exited with status 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto out = client->Exec(c.command);
    // A failed command keeps what it printed.
    EXPECT_EQ(out.output, c.output);
    if (c.error) {
      ASSERT_FALSE(out.ok());
      EXPECT_EQ(out.err->message(), c.error);
    } else {
      ASSERT_TRUE(out.ok()) << out.err->message();
    }
  }
  EXPECT_EQ(client->Addr(), sshd_->address());
}

TEST_F(ClientTest, CommandBoundGivesUpWithoutOutput) {
  EXPECT_EQ(notRespondedError(kCommandBound).message(), "device did not respond within 1m0s");
  auto options = sshd_->clientOptions();
  options.commandBound = 300ms;
  auto client = connect(options);
  ASSERT_TRUE(client);
  // Prints at once and then sleeps far past the 300ms bound, so the empty output below shows that
  // a command given up on loses what it printed, unlike one that exits with a status.
  auto out = client->Exec("echo started; sleep 30");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.err->message(), notRespondedError(300ms).message());
  EXPECT_EQ(out.output, "");
  // The connection is still usable.
  EXPECT_EQ(client->Exec("echo after").output, "after\n");
}

TEST_F(ClientTest, CloseWhileWaitingAndAfter) {
  auto client = connect();
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  // A whole command runs before the Close, which gives the sleep on the other thread time to
  // start, so that the Close meets a waiting Exec.
  std::jthread closer([&] { (void)client->Exec("true"), (void)client->Close(); });
  auto out = client->Exec("sleep 30");
  closer.join();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.err->message(), "connection to device closed while running command");
  // Well under the 30 seconds of the sleep: Exec was cut short and did not run its course.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(client->Close());  // again: nothing to do, no error
  EXPECT_FALSE(client->Alive(1s));
  EXPECT_EQ(client->Exec("true").err->message(), "connection to device closed while running command");
}

TEST_F(ClientTest, AliveWhenServerAnswers) {
  auto client = connect();
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->Alive(5s));
  EXPECT_TRUE(client->Alive(5s));
}

TEST_F(ClientTest, ExecSudoAnswersPromptAndHidesIt) {
  auto client = connect();
  ASSERT_TRUE(client);
  auto out = client->ExecSudo("id -un");
  ASSERT_TRUE(out.ok()) << out.err->message();
  EXPECT_EQ(out.output, "root\n");
  EXPECT_EQ(out.output.find("sudo_password"), std::string::npos);
}

// A command that prints without end cannot take the program's memory with it.
TEST_F(ClientTest, ExecOutputIsBounded) {
  auto client = connect();
  ASSERT_TRUE(client);
  // One byte past the limit, 16777217 for 16 MiB, must fail, while exactly the limit must come
  // back whole on the same connection.
  auto out = client->Exec("head -c " + std::to_string(kMaxCommandOutput + 1) + " /dev/zero");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.err->message(), "command output exceeds 16 MiB");
  EXPECT_LE(out.output.size(), kMaxCommandOutput);
  auto fits = client->Exec("head -c " + std::to_string(kMaxCommandOutput) + " /dev/zero");
  ASSERT_TRUE(fits.ok()) << fits.err->message();
  EXPECT_EQ(fits.output.size(), kMaxCommandOutput);
}

TEST_F(ClientTest, ExecInputReachesStandardInputThenEndOfFile) {
  auto client = connect();
  ASSERT_TRUE(client);
  std::string big(3 * 1024 * 1024, 'x');  // larger than any channel window: sent as the peer makes room
  // Steps of 4099 move the low byte on by 3, so the 768 writes go through all 256 byte values
  // three times, NUL and newline included.
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>(i);
  // The length is given because a NUL stands at offset 17, where a plain C string would end; the
  // 23 bytes count the last character as two.
  const std::string cases[] = {"", std::string("it's $(id) `id`\n\r\0\xff\xfe \u00e9", 23), big};
  for (const auto& input : cases) {
    // cat ends only at end of file; a missing EOF would run into the command bound.
    auto out = client->ExecInput("cat", input);
    ASSERT_TRUE(out.ok()) << out.err->message();
    EXPECT_TRUE(out.output == input) << out.output.size() << " of " << input.size() << " bytes came back";
  }
  // Nothing of the input stands on the command line.
  auto seen = client->ExecInput("cat /proc/$$/cmdline; cat >/dev/null", "s3cret-pass");
  ASSERT_TRUE(seen.ok()) << seen.err->message();
  EXPECT_EQ(seen.output.find("s3cret"), std::string::npos);
  // A command that reads none of its input still ends with its own status.
  for (int i = 0; i < 5; ++i) {
    // The command may end while much of the 3 MiB is still unsent; how far the sending gets
    // depends on timing, hence the repeats.
    auto unread = client->ExecInput("exit 0", big);
    EXPECT_TRUE(unread.ok()) << unread.err->message();
  }
  auto failed = client->ExecInput("cat >/dev/null; exit 4", "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.err->message(), "Process exited with status 4");
}

TEST_F(ClientTest, HostKeyRecordedThenChangedKeyRefused) {
  {
    auto client = connect();
    ASSERT_TRUE(client);
  }
  const std::string recorded = readAll(sshd_->knownHosts());
  EXPECT_NE(recorded.find("[127.0.0.1]:" + std::to_string(sshd_->port()) + " ssh-ed25519 "), std::string::npos);

  const auto unchanged = checkHostKey(sshd_->address(), sshd_->account(), sshd_->clientOptions());
  ASSERT_TRUE(unchanged) << unchanged.error().message();
  EXPECT_EQ(*unchanged, std::nullopt);
  // Taken before the restart, after which fingerprint gives the new key.
  const std::string before = sshd_->fingerprint();

  ASSERT_TRUE(sshd_->restartWithNewKey());
  auto refused = VfSshClient::New(sshd_->address(), sshd_->account(), sshd_->clientOptions());
  ASSERT_FALSE(refused);
  const HostKeyChange change{sshd_->address(), before, sshd_->fingerprint()};
  EXPECT_NE(change.recorded, change.presented);
  EXPECT_EQ(refused.error().message(), hostKeyChangedError(change).message());
  // A changed key is a value here, not an error as from New, and neither call may rewrite the
  // recorded line.
  EXPECT_EQ(checkHostKey(sshd_->address(), sshd_->account(), sshd_->clientOptions()), change);
  EXPECT_EQ(readAll(sshd_->knownHosts()), recorded);

  EXPECT_EQ(forgetHost(sshd_->knownHosts(), sshd_->address()), true);
  // With the record gone an unmet key counts as no change, and since this check records nothing,
  // the connect below is again a first meeting.
  EXPECT_EQ(checkHostKey(sshd_->address(), sshd_->account(), sshd_->clientOptions()), std::nullopt);
  EXPECT_TRUE(connect());
}

}  // namespace
}  // namespace fixdesk::ssh
