// The application object against simulated appliances on the test bed: real SSH, real HTTP, real
// scans. Start through `scripts/lan exec`. Appliance 2 is the one these tests change; each puts it
// back as it was.

#include <atomic>
#include <chrono>
#include <thread>

#include "app/lan_fixture_test_util.h"

namespace fixdesk::app {
namespace {

using namespace std::chrono_literals;
using sim::testing::Bed;

constexpr int kAppliance = 2;

// Shortens the App's timings and the simulated appliance's delays together, so that whole
// recoveries and restarts fit into seconds. The two sets of numbers depend on each other and
// should be changed together.
class AppLan : public testing::AppLanTest {
 protected:
  AppLan() : AppLanTest(kAppliance) {}

  void SetUp() override {
    AppLanTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be asked about here before app_ and the bed are used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The LAN answers within milliseconds; a probe that outlasts a short simulated restart would see
    // the appliance up throughout.
    app_->vftool->http.timeout = 500ms;
    // The return wait of 40 s stays below the 45 s limit the factory-reset tests give waitForDone,
    // so a device that fails to return can still show up as a reported outcome and not just as a
    // missing event.
    app_->timing = opTiming{.poll = 200ms, .grace = 1s, .missBudget = 3, .returnWait = 40s, .returnProbe = 300ms};
    // The simulated restart lasts 1500 ms, three times the 500 ms probe timeout, so a probe begun
    // early in it gives up before the appliance is back.
    bed_.ctl(kAppliance, R"({"step_ms":150,"settle_ms":300,"reboot_delay_ms":100,"reboot_ms":1500})");
  }

  // Gives a null value when no such event comes within the limit, which is why tests check is_null
  // before reading fields.
  base::Json waitForDone(std::chrono::milliseconds limit = 20s) { return events_.waitFor("op:done", limit); }
  base::Json waitForPhase(const std::string& phase) {
    return events_.waitFor("op:progress", 10s, [&](const base::Json& s) { return s["phase"] == phase; });
  }
};

TEST_F(AppLan, ConnectTriesTheAddressesInOrderAndPromotesTheOneThatAnswers) {
  connect();
  // Two ways to fail, told apart by their texts: the PC itself has no SSH server, nobody is at .199.
  const std::string refusing = bed_.address(10), nobody = bed_.address(199);
  // The dead address goes first, so Connect has to fail there and go on to the second. The
  // expected order afterwards shows the answering address moved to the front and the other one
  // kept.
  ASSERT_TRUE(app_->registry->SetAddresses(key(), {nobody, address()}));
  ASSERT_TRUE(app_->Connect(key()));
  EXPECT_EQ(app_->registry->Get(key()).first.Addresses, (std::vector<std::string>{address(), nobody}));

  const struct {
    std::vector<std::string> addresses;
    std::string error;
  } cases[] = {{{refusing, nobody}, "Connection refused"}, {{nobody, refusing}, "No route to host"}};
  // When no address answers, the error of the first one is reported: the same two addresses give a
  // different text once their order is swapped.
  for (const auto& c : cases) {
    ASSERT_TRUE(app_->registry->SetAddresses(key(), c.addresses));
    auto refused = app_->Connect(key());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), c.error);
  }
}

TEST_F(AppLan, AScanMarksTheConnectedApplianceAndRefreshesItsVersion) {
  connect();
  app_->StartScan();
  EXPECT_FALSE(events_.waitFor("scan:done", 30s).is_null());
  // The version comes in a device event of its own, so it is waited for separately and not
  // expected to be there when the scan ends.
  auto updated = waitForDevice([](const base::Json& d) { return d["version"] == "3"; });
  ASSERT_FALSE(updated.is_null());
  EXPECT_EQ(updated["connected"], true);
  std::size_t appliances = 0;
  // Each matching serial adds one. Other devices on the network may be listed too, so the
  // simulated ones are picked out by prefix and compared with at least the bed's count.
  for (const auto& d : app_->ListDevices()) appliances += d.Serial.starts_with("SN-");
  EXPECT_GE(appliances, static_cast<std::size_t>(bed_.count()));
}

TEST_F(AppLan, ARecoveryWithoutResetSucceedsWithItsSteps) {
  connect();
  ASSERT_TRUE(app_->StartRecover(key(), "master", false));
  auto done = waitForDone();
  ASSERT_FALSE(done.is_null());
  EXPECT_EQ(done["outcome"], "succeeded") << done;
  EXPECT_EQ(done["branch"], "master");
  ASSERT_EQ(done["recovery"]["steps"].size(), 3u) << done;
  for (const auto& step : done["recovery"]["steps"]) EXPECT_EQ(step["completed"], true) << step;
  EXPECT_EQ(done["addressMoved"], false);
}

TEST_F(AppLan, AFactoryResetFollowsTheApplianceToItsNewAddress) {
  const std::string elsewhere = bed_.address(150);
  // Makes the simulated appliance come back at another address after its reset; the raw strings
  // join into one JSON object around that address.
  bed_.ctl(kAppliance, R"({"return_address":")" + elsewhere + R"("})");
  connect();
  ASSERT_TRUE(app_->StartRecover(key(), "master", true));
  // Seeing this phase first shows that the App noticed the restart and did not simply find the old
  // address still answering.
  EXPECT_FALSE(waitForPhase("rebooting").is_null());
  auto done = waitForDone(45s);
  ASSERT_FALSE(done.is_null());
  EXPECT_EQ(done["outcome"], "succeeded") << done;
  EXPECT_EQ(done["addressMoved"], true);
  EXPECT_EQ(done["address"], elsewhere);
  // The move has to reach the registry, where later connections look, and also the page, which
  // hears of it through a device event.
  EXPECT_EQ(app_->registry->Get(key()).first.Addresses.front(), elsewhere);
  EXPECT_FALSE(waitForDevice([&](const base::Json& d) { return d["addresses"][0] == elsewhere; }).is_null());
}

TEST_F(AppLan, AFactoryResetAtTheOldAddressMeetsTheNewHostKeyUntilTheUserForgetsTheOldOne) {
  connect();
  ASSERT_TRUE(app_->StartRecover(key(), "master", true));
  auto done = waitForDone(45s);
  ASSERT_FALSE(done.is_null());
  // The reset itself counts as a success although the appliance now presents another host key. The
  // mismatch appears at the next SSH connection.
  EXPECT_EQ(done["outcome"], "succeeded") << done;
  EXPECT_EQ(done["addressMoved"], false);

  auto refused = app_->Connect(key());
  ASSERT_FALSE(refused);
  const std::string dialled = address() + ":22";
  // Only the start is compared, since the fingerprints that follow are different from run to run.
  EXPECT_TRUE(refused.error().message().starts_with("host key of " + dialled + " has changed (recorded SHA256:"))
      << refused.error().message();
  auto change = app_->HostKeyChange(key());
  ASSERT_TRUE(change) << change.error().message();
  // Two layers are checked: the outer result says that the host could be asked, the inner optional
  // that its key differs from the recorded one.
  ASSERT_TRUE(*change);
  EXPECT_EQ((*change)->address, dialled);
  EXPECT_TRUE((*change)->recorded.starts_with("SHA256:"));
  EXPECT_TRUE((*change)->presented.starts_with("SHA256:"));
  EXPECT_NE((*change)->recorded, (*change)->presented);

  ASSERT_TRUE(app_->ForgetHostKey(key()));
  // Connecting records the key now presented, so the check that follows finds no change.
  EXPECT_TRUE(app_->Connect(key()));
  EXPECT_EQ(app_->HostKeyChange(key()).value(), std::nullopt);
}

TEST_F(AppLan, ARebootIsFollowedUntilTheApplianceIsBack) {
  connect();
  ASSERT_TRUE(app_->StartReboot(key()));
  auto done = waitForDone();
  ASSERT_FALSE(done.is_null());
  EXPECT_EQ(done["outcome"], "succeeded") << done;
}

TEST_F(AppLan, StopWaitingDuringARebootLeavesItUnverified) {
  // Five seconds of downtime leave the appliance away well after StopWaiting is called, so the
  // operation cannot succeed first.
  bed_.ctl(kAppliance, R"({"reboot_ms":5000})");
  connect();
  ASSERT_TRUE(app_->StartReboot(key()));
  app_->StopWaiting(key());
  auto done = waitForDone();
  // The reboot request had already gone out, so the outcome is neither a success nor a failure,
  // just one that was not confirmed.
  EXPECT_EQ(done["outcome"], "unverified") << done;
  EXPECT_EQ(done["reason"], "stopped waiting for the device to come back");
}

TEST_F(AppLan, CancellingWhilePollingEndsCancelled) {
  // Steps of one second span about five polls at 200 ms, which leaves time to cancel while the
  // recovery is still running.
  bed_.ctl(kAppliance, R"({"step_ms":1000})");
  connect();
  ASSERT_TRUE(app_->StartRecover(key(), "master", false));
  EXPECT_FALSE(waitForPhase("running").is_null());
  app_->CancelOperation(key());
  auto done = waitForDone();
  EXPECT_EQ(done["outcome"], "cancelled") << done;
  EXPECT_EQ(done["reason"], "cancelled");
}

TEST_F(AppLan, ABusyApplianceIsRefusedWithTheExactText) {
  bed_.ctl(kAppliance, R"({"health_busy":true})");
  connect();
  auto refused = app_->StartRecover(key(), "master", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "device is busy \u2014 a recovery or health check is already running on it");
  // A refused start must leave no phase behind for the device, or the page would show an operation
  // that does not exist.
  EXPECT_EQ(app_->OperationState(key()).Phase, "");
}

TEST_F(AppLan, OfTwoSimultaneousRecoveriesExactlyOneIsAdmitted) {
  connect();
  std::atomic<int> admitted = 0;
  std::vector<std::string> refusals(2);
  {
    // The jthreads join at the end of this block, so the checks below read finished results. Each
    // thread writes its own slot of the presized vector, so the refusals need no lock.
    std::vector<std::jthread> starts;
    for (int i = 0; i < 2; ++i) {
      starts.emplace_back([&, i] {
        auto r = app_->StartRecover(key(), "master", false);
        if (r)
          ++admitted;
        else
          refusals[i] = r.error().message();
      });
    }
  }
  EXPECT_EQ(admitted, 1);
  // Either thread may win. The winner's slot stays empty, so joining the two gives the loser's
  // text in both cases.
  EXPECT_EQ(refusals[0] + refusals[1], "an operation is already running on this device");
  // Waits for the admitted recovery to finish, so that it is not still running on the appliance
  // when the test ends.
  EXPECT_EQ(waitForDone()["outcome"], "succeeded");
}

TEST_F(AppLan, LosingTheApplianceDuringARecoveryWithoutResetFailsWithLostContact) {
  // Two-second steps keep the recovery going while the link is cut, so contact is lost in the
  // middle of it.
  bed_.ctl(kAppliance, R"({"step_ms":2000})");
  connect();
  ASSERT_TRUE(app_->StartRecover(key(), "master", false));
  EXPECT_FALSE(waitForPhase("running").is_null());
  bed_.lan({"link", std::to_string(kAppliance), "down"});
  auto done = waitForDone(30s);
  // The link is restored before the outcome is checked, so a failed expectation does not leave the
  // appliance cut off for the tests after this one.
  bed_.lan({"link", std::to_string(kAppliance), "up"});
  EXPECT_EQ(done["outcome"], "failed") << done;
  EXPECT_EQ(done["reason"], "lost contact with the device");
}

}  // namespace
}  // namespace fixdesk::app
