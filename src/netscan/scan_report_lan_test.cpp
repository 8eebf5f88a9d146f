// The scan's report on the simulated appliance LAN, for the three ways an appliance goes missing
// or half-missing there. Runs only inside the test bed's PC namespace (`scripts/lan exec`).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "appliance-sim/testing/bed.h"
#include "netscan/explain.h"
#include "netscan/scanner.h"

namespace fixdesk::netscan {
namespace {

using namespace std::chrono_literals;

// Puts back the one appliance a test changes: change() saves its state and TearDown restores it.
// Tests call change() before touching the bed.
class ScanReportLanTest : public ::testing::Test {
 protected:
  // A skip or a failed check here keeps the test body from running, so nothing is scanned outside
  // the bed.
  void SetUp() override {
    auto bed = sim::testing::Bed::fromEnvironment();
    if (!bed) GTEST_SKIP() << sim::testing::Bed::kNotInBed;
    bed_ = *bed;
    std::string why;
    ASSERT_TRUE(bed_.onlyBedRoutes(why)) << "refusing to scan: " << why;
    // The tests below change appliances 1, 2 and 3, one each.
    ASSERT_GE(bed_.count(), 3);
  }

  // Changes appliance i for this test only.
  void change(int i) {
    changed_ = i;
    // Holds the state from before the test's change, so it has to be taken first. A second call
    // would overwrite it.
    saved_ = bed_.save(i);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when changed_ is still 0 and there is nothing to
    // put back.
    if (changed_ > 0) bed_.restore(changed_, saved_);
  }

  // The bed's /24 with its third number one higher: a subnet the PC has no route to.
  std::string otherSubnet(int host) const {
    const auto dot = bed_.net().rfind('.');
    const int third = std::stoi(bed_.net().substr(dot + 1));
    return bed_.net().substr(0, dot + 1) + std::to_string(third + 1) + "." + std::to_string(host);
  }

  ScanReport scan() {
    // Keeps the browse that NewScanner sets up and ignores the strings passed to the callback.
    auto scanner = NewScanner([](const std::string&) {});
    auto recorder = std::make_shared<ScanRecorder>();
    auto stream = scanner->Scan(base::Context::background(), recorder);
    // Reads to the end of the stream so that the snapshot is taken of a finished scan; before
    // that, sweepOnly would be empty.
    while (stream->recv()) {
    }
    return recorder->snapshot();
  }

  const NetworkReport& bedNetwork(const ScanReport& r) const {
    auto it = std::find_if(r.networks.begin(), r.networks.end(),
                           [&](const NetworkReport& n) { return n.network == bed_.net() + ".0/24"; });
    EXPECT_NE(it, r.networks.end());
    return *it;
  }

  static bool hasCause(const ScanReport& r, const std::string& start) {
    const auto causes = explainScan(r).causes;
    return std::any_of(causes.begin(), causes.end(), [&](const std::string& c) { return c.starts_with(start); });
  }
  // Puts each cause on its own line, for the message of a failed check.
  static std::string causes(const ScanReport& r) {
    std::string all;
    for (const auto& c : explainScan(r).causes) all += c + "\n";
    return all;
  }

  sim::testing::Bed bed_;
  int changed_ = 0;
  std::string saved_;
};

// The moved appliance drops out of the sweep's count, hence count - 1, while its announcement
// still gives the new address.
TEST_F(ScanReportLanTest, AnApplianceOnAnotherSubnetIsNamedAsSuch) {
  change(1);
  const std::string away = otherSubnet(21);
  bed_.lan({"move", "1", away});
  const auto r = scan();

  EXPECT_EQ(r.state, "done");
  const auto& n = bedNetwork(r);
  EXPECT_FALSE(n.narrowed);
  EXPECT_TRUE(n.multicast);
  EXPECT_EQ(n.addresses, 253u);
  EXPECT_EQ(n.probed, 253u);
  EXPECT_EQ(n.appliances, static_cast<std::size_t>(bed_.count() - 1));
  EXPECT_EQ(n.appliances + n.others + n.refused + n.silent, n.probed);
  ASSERT_NE(std::find(r.announced.begin(), r.announced.end(), away), r.announced.end())
      << "its multicast DNS answer crosses the shared link";
  EXPECT_TRUE(hasCause(r, "Another subnet: the appliance at " + away + " announced itself by multicast DNS"))
      << causes(r);
}

// The appliance still answers its probe, so the sweep count is complete and only the comparison
// with the announced addresses reveals it.
TEST_F(ScanReportLanTest, AnApplianceWithMulticastOffIsFoundBySweepOnly) {
  change(2);
  bed_.ctl(2, R"({"mdns":"off"})");
  const auto r = scan();

  EXPECT_EQ(bedNetwork(r).appliances, static_cast<std::size_t>(bed_.count()));
  EXPECT_EQ(std::find(r.announced.begin(), r.announced.end(), bed_.home(2)), r.announced.end());
  ASSERT_EQ(r.sweepOnly.size(), 1u);
  EXPECT_EQ(r.sweepOnly[0].serial, bed_.serial(2));
  EXPECT_EQ(r.sweepOnly[0].address, bed_.home(2));
  EXPECT_TRUE(hasCause(r, "Multicast blocked: 1 appliance answered the sweep but not multicast DNS (" + bed_.serial(2) +
                              " at " + bed_.home(2) + ")"))
      << causes(r);
}

// The announcement still arrives while the device API gives no answer, so the address must appear
// in unanswered with the outcome silent.
TEST_F(ScanReportLanTest, AnApplianceWhoseDeviceApiIsSilentIsNamedFromItsAnnouncement) {
  change(3);
  bed_.ctl(3, R"({"fault":{"mode":"silent"}})");
  const auto r = scan();

  const auto& n = bedNetwork(r);
  EXPECT_EQ(n.appliances, static_cast<std::size_t>(bed_.count() - 1));
  // A lower bound, as unused addresses in the sweep are silent as well.
  EXPECT_GE(n.silent, 1u);
  ASSERT_EQ(r.unanswered.size(), 1u);
  EXPECT_EQ(r.unanswered[0].address, bed_.home(3));
  EXPECT_EQ(r.unanswered[0].outcome, ProbeOutcome::silent);
  EXPECT_TRUE(hasCause(r, "Device API not answering: the appliance at " + bed_.home(3) +
                              " announced itself by multicast DNS, but its device API (port 12200) did not answer"))
      << causes(r);
}

}  // namespace
}  // namespace fixdesk::netscan
