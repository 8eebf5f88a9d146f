#include <gtest/gtest.h>

#include "base/channel.h"
#include "ssh/client.h"
#include "ssh/testing/slow_link.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::ssh {
namespace {

using namespace std::chrono_literals;

constexpr auto kInterval = 300ms;
constexpr auto kProbeTimeout = 100ms;
// Long enough for the test to resume the server between one probe and the next, and a probe
// wait that a loaded machine's answers fit in.
constexpr auto kForgivingInterval = 1s;
constexpr auto kForgivingTimeout = 400ms;

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override { connect(kInterval, kProbeTimeout); }
  void connect(base::Duration interval, base::Duration probeTimeout, std::string through = {}) {
    client_.reset();
    if (!sshd_) {
      auto sshd = testing::Sshd::start();
      ASSERT_TRUE(sshd) << sshd.error().message();
      sshd_ = std::move(*sshd);
    }
    auto options = sshd_->clientOptions();
    options.keepAliveInterval = interval;
    options.keepAliveTimeout = probeTimeout;
    options.onKeepAliveProbe = [this](bool alive) { probes_.send(base::Context::background(), alive); };
    auto client = VfSshClient::New(through.empty() ? sshd_->address() : through, sshd_->account(), options);
    ASSERT_TRUE(client) << client.error().message();
    client_ = std::move(*client);
  }
  void TearDown() override {
    if (sshd_) sshd_->thaw();
  }
  // A probe that started before the freeze may still succeed; the first failure comes soon after.
  bool failsAfterFreeze() {
    for (int i = 0; i < 3; ++i) {
      auto alive = nextProbe();
      if (!alive) return false;
      if (!*alive) return true;
    }
    return false;
  }
  // A loaded machine may miss a short probe wait now and then; a good probe comes soon.
  bool answeredSoon() {
    for (int i = 0; i < 5; ++i) {
      auto alive = nextProbe();
      if (!alive) return false;
      if (*alive) return true;
    }
    return false;
  }
  // The outcome of the next probe.
  std::optional<bool> nextProbe() { return probes_.recv(base::withTimeout(base::Context::background(), 10s).first); }

  std::unique_ptr<testing::Sshd> sshd_;
  base::Channel<bool> probes_{1024};
  std::unique_ptr<VfSshClient> client_;
};

TEST_F(KeepAliveTest, FrozenPeerClosedAfterTwoMissedProbes) {
  // Right after a good probe, as the server goes silent between two probes.
  ASSERT_TRUE(answeredSoon());
  const auto frozen = base::Clock::now();
  sshd_->freeze();
  ASSERT_TRUE(client_->done().wait(base::withTimeout(base::Context::background(), 10s).first));
  const auto took = base::Clock::now() - frozen;
  // Two failed probes one interval apart: at least an interval, at most two plus a probe's wait
  // (and some room for a loaded machine).
  EXPECT_GE(took, kInterval);
  EXPECT_LE(took, 2 * kInterval + kProbeTimeout + 1s);
  EXPECT_FALSE(client_->Alive(1s));
}

TEST_F(KeepAliveTest, OneMissedProbeForgiven) {
  connect(kForgivingInterval, kForgivingTimeout);
  ASSERT_TRUE(answeredSoon());
  sshd_->freeze();
  ASSERT_TRUE(failsAfterFreeze());
  sshd_->thaw();
  ASSERT_EQ(nextProbe(), true);
  EXPECT_FALSE(client_->done().fired());
  EXPECT_EQ(client_->Exec("echo still").output, "still\n");
}

TEST_F(KeepAliveTest, APeerBusySendingStaysConnectedWhileItsAnswersWaitBehindItsData) {
  // 800 KB/s: the server's answer to each probe comes long after the probe's wait.
  auto link = testing::SlowLink::start(sshd_->port(), 8 << 10);
  ASSERT_TRUE(link) << link.error().message();
  connect(kInterval, kProbeTimeout, (*link)->address());
  constexpr std::size_t kBytes = 2 << 20;
  auto out = client_->Exec(fmt::format("head -c {} /dev/zero", kBytes));
  ASSERT_TRUE(out.ok()) << out.err->message();
  EXPECT_EQ(out.output.size(), kBytes);
  EXPECT_FALSE(client_->done().fired());
}

}  // namespace
}  // namespace fixdesk::ssh
