#include <gtest/gtest.h>

#include "base/channel.h"
#include "ssh/client.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::ssh {
namespace {

using namespace std::chrono_literals;

constexpr auto kInterval = 300ms;
constexpr auto kProbeTimeout = 100ms;

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sshd = testing::Sshd::start();
    ASSERT_TRUE(sshd) << sshd.error().message();
    sshd_ = std::move(*sshd);
    auto options = sshd_->clientOptions();
    options.keepAliveInterval = kInterval;
    options.keepAliveTimeout = kProbeTimeout;
    options.onKeepAliveProbe = [this](bool alive) { probes_.send(base::Context::background(), alive); };
    auto client = VfSshClient::New(sshd_->address(), sshd_->account(), options);
    ASSERT_TRUE(client) << client.error().message();
    client_ = std::move(*client);
  }
  void TearDown() override {
    if (sshd_) sshd_->thaw();
  }
  // The outcome of the next probe.
  std::optional<bool> nextProbe() { return probes_.recv(base::withTimeout(base::Context::background(), 10s).first); }

  std::unique_ptr<testing::Sshd> sshd_;
  base::Channel<bool> probes_{1024};
  std::unique_ptr<VfSshClient> client_;
};

TEST_F(KeepAliveTest, FrozenPeerClosedAfterTwoMissedProbes) {
  ASSERT_EQ(nextProbe(), true);
  sshd_->freeze();
  const auto frozen = base::Clock::now();
  ASSERT_TRUE(client_->done().wait(base::withTimeout(base::Context::background(), 10s).first));
  const auto took = base::Clock::now() - frozen;
  // Two failed probes one interval apart: at least an interval, at most two plus a probe's wait
  // (and some room for a loaded machine).
  EXPECT_GE(took, kInterval);
  EXPECT_LE(took, 2 * kInterval + kProbeTimeout + 1s);
  EXPECT_FALSE(client_->Alive(1s));
}

TEST_F(KeepAliveTest, OneMissedProbeForgiven) {
  ASSERT_EQ(nextProbe(), true);
  sshd_->freeze();
  ASSERT_EQ(nextProbe(), false);
  sshd_->thaw();
  ASSERT_EQ(nextProbe(), true);
  EXPECT_FALSE(client_->done().fired());
  EXPECT_EQ(client_->Exec("echo still").value_or(""), "still\n");
}

}  // namespace
}  // namespace fixdesk::ssh
