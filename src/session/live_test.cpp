/*
 * Drives the session manager over a real SSH connection: an interactive shell, a streamed command,
 * a sudo command and the loss of the connection. The fixture starts a daemon and connects a client
 * to it for each test. Sessions the client opens go through the open helper to the manager, whose
 * readers append output to the Collectors. The tests wait on a Collector before comparing its
 * text, because output arrives on the reader's thread.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "session/manager.h"
#include "ssh/client.h"
#include "ssh/testing/collector.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::session {
namespace {

using ssh::testing::Collector;

class LiveTest : public ::testing::Test {
 protected:
  // An ASSERT leaves SetUp at the first failure, so no client is made without a daemon to connect
  // to.
  void SetUp() override {
    auto sshd = ssh::testing::Sshd::start();
    ASSERT_TRUE(sshd) << sshd.error().message();
    sshd_ = std::move(*sshd);
    auto client = ssh::VfSshClient::New(sshd_->address(), sshd_->account(), sshd_->clientOptions());
    ASSERT_TRUE(client) << client.error().message();
    client_ = std::move(*client);
  }
  void TearDown() override {
    // The sshd_ check covers a SetUp that failed before the daemon was stored.
    if (HasFailure() && sshd_) std::fprintf(stderr, "sshd log:\n%s\n", sshd_->log().c_str());
  }
  // Records a failed open as a test failure and gives an empty identifier; ASSERT cannot be used
  // in a function that returns a value. The callbacks keep a reference to c, so it must live until
  // the session's reader has finished.
  std::string open(const std::string& prefix, base::Result<std::shared_ptr<ssh::LiveSession>> session, Collector& c) {
    EXPECT_TRUE(session) << session.error().message();
    if (!session) return "";
    return manager_.Open(
        prefix, *session, [&c](const std::string&, const std::string& chunk) { c.append(chunk); },
        [&c](const std::string&) { c.end(); });
  }

  // Members go in reverse order: the manager closes its sessions and joins its readers first, then
  // the collectors go, then the client, and the daemon last.
  std::unique_ptr<ssh::testing::Sshd> sshd_;
  std::unique_ptr<ssh::VfSshClient> client_;
  Collector shell_, stream_;  // outlive the manager, whose readers feed them
  Manager manager_;
};

TEST_F(LiveTest, ShellAndStreamThroughManager) {
  auto& shell = shell_;
  auto& stream = stream_;
  const auto term = open("term", client_->OpenShell(), shell);
  EXPECT_EQ(term, "term-1");
  EXPECT_EQ(open("logs", client_->StreamCommand("echo streamed"), stream), "logs-2");
  ASSERT_TRUE(stream.waitEnd());
  EXPECT_EQ(stream.text(), "streamed\n");

  ASSERT_TRUE(manager_.Write(term, "stty size\r"));
  // stty prints rows before columns, so this is a terminal of 40 rows and 120 columns.
  ASSERT_TRUE(shell.waitFor("40 120")) << shell.text();
  // The second search starts behind the output seen so far, so that it can match only what follows
  // the resize. Resize takes columns first: 100, 30 shows up as "30 100".
  const auto mark = shell.text().size();
  ASSERT_TRUE(manager_.Resize(term, 100, 30));
  ASSERT_TRUE(manager_.Write(term, "stty size\r"));
  ASSERT_TRUE(shell.waitFor("30 100", mark)) << shell.text();

  ASSERT_TRUE(manager_.Write(term, "exit\r"));
  ASSERT_TRUE(shell.waitEnd());
  // No race here: the reader removes the session before it runs the exit callback that waitEnd
  // waits for.
  EXPECT_EQ(manager_.Write(term, "x").error().message(), "unknown session");
  EXPECT_EQ(manager_.Resize(term, 80, 24).error().message(), "unknown session");
  EXPECT_EQ(shell.ends(), 1);
}

TEST_F(LiveTest, StreamedSudoCommandShowsNoPrompt) {
  auto& out = stream_;
  open("logs", client_->StreamCommandSudo("id -u"), out);
  ASSERT_TRUE(out.waitEnd()) << out.text();
  // The exact comparison is the point: a password prompt in the output would make the text longer
  // than root's user number.
  EXPECT_EQ(out.text(), "0\n");
}

TEST_F(LiveTest, ConnectionLossEndsEverySessionOnce) {
  auto& shell = shell_;
  auto& stream = stream_;
  open("term", client_->OpenShell(), shell);
  // The command outlasts the test's steps, so its stream ends through the closed connection and
  // not by finishing.
  open("logs", client_->StreamCommand("sleep 30"), stream);
  ASSERT_TRUE(client_->Close());
  ASSERT_TRUE(shell.waitEnd());
  ASSERT_TRUE(stream.waitEnd());
  EXPECT_EQ(shell.ends(), 1);
  EXPECT_EQ(stream.ends(), 1);
}

}  // namespace
}  // namespace fixdesk::session
