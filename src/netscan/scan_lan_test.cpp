// Integration tests on the simulated appliance LAN. They scan, so they run only inside the test
// bed's PC namespace: start them through `scripts/lan exec`, which checks the namespace's routes.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <sstream>

#include "appliance-sim/testing/bed.h"
#include "netscan/child_process.h"
#include "netscan/explain.h"
#include "netscan/mdns_browser.h"
#include "netscan/scanner.h"
#include "netscan/sweep.h"

namespace fixdesk::netscan {
namespace {

using namespace std::chrono_literals;

// Runs each test against the simulated appliances, with SetUp as the gate that keeps a scan from
// starting anywhere else. The bed is shared and outlives a test, so a test that changes it must
// also put it back. The helpers below shorten the browse and undo such changes.
class LanTest : public ::testing::Test {
 protected:
  // GTEST_SKIP and a failed ASSERT both return from SetUp, and GoogleTest then leaves out the test
  // body. No scan can therefore start before the bed has been found and its routes checked.
  void SetUp() override {
    auto bed = sim::testing::Bed::fromEnvironment();
    if (!bed) GTEST_SKIP() << sim::testing::Bed::kNotInBed;
    bed_ = *bed;
    std::string why;
    ASSERT_TRUE(bed_.onlyBedRoutes(why)) << "refusing to scan: " << why;
    // The tests address appliances 1, 2 and 3 by fixed number, so a smaller bed would make them
    // fail for the wrong reason.
    ASSERT_GE(bed_.count(), 3);
  }

  void lan(std::vector<std::string> args) { bed_.lan(std::move(args)); }

  // Undoes a change of the bed when the test ends, however it ends.
  struct Undo {
    // Takes the command that restores the bed, not the one that changes it. The fixture pointer
    // stays valid because GoogleTest destroys the fixture only after the test body, and with it
    // each Undo, is gone.
    Undo(LanTest* t, std::vector<std::string> a) : test(t), args(std::move(a)) {}
    // A copy would run the restoring command a second time when it is destroyed.
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    // Being a destructor, this also runs when a failed ASSERT returns early from the test body.
    ~Undo() { test->lan(args); }
    LanTest* test;
    std::vector<std::string> args;
  };

  // The last query goes out at 1000 ms, which leaves 500 ms of the 1500 ms window for its answers.
  static BrowseOptions quickBrowse() {
    BrowseOptions o;
    o.window = 1500ms;
    o.queryAt = {0ms, 500ms, 1000ms};
    return o;
  }

  // Replaces only the browse and leaves the rest as NewScanner set it up. Tests that need a single
  // source then override sweep or clear browse on the result.
  std::unique_ptr<Scanner> quickScanner() {
    auto s = NewScanner();
    s->browse = [](const base::Context& ctx, base::Channel<std::string>& out) {
      browseAddresses(ctx, quickBrowse(), out);
    };
    return s;
  }

  sim::testing::Bed bed_;
};

// Sweep and browse report independently and the stream does not merge them, so an appliance both
// can reach must arrive exactly twice.
TEST_F(LanTest, FullScanFindsEveryApplianceOncePerSource) {
  auto scanner = NewScanner();
  std::map<std::string, std::vector<Device>> bySerial;
  const auto start = base::Clock::now();
  auto stream = scanner->Scan(base::Context::background());
  while (auto d = stream->recv()) bySerial[d->Serial].push_back(*d);
  const auto took = base::Clock::now() - start;
  EXPECT_TRUE(stream->closed());

  for (int i = 1; i <= bed_.count(); ++i) {
    // operator[] adds an empty entry for a serial that was not seen, so a missing appliance fails
    // the size check below. The empty entry adds nothing to the total counted later.
    const auto& seen = bySerial[bed_.serial(i)];
    ASSERT_EQ(seen.size(), 2u) << bed_.serial(i) << ": once by the sweep, once by multicast DNS";
    for (const auto& d : seen) {
      EXPECT_EQ(d.Model, "Velorin V1");
      EXPECT_EQ(d.Addresses, std::vector<std::string>{bed_.home(i)});
      EXPECT_EQ(d.MACs, std::vector<std::string>{bed_.mac(i)});  // wlan0 left out
      EXPECT_EQ(d.Condition, "online_idle");
      EXPECT_EQ(d.SoftwareVersionDisplay, "4.2.0");
    }
  }
  // With three appliances this is 6, or 7 when the bed has the hidden one, which only one source
  // can find.
  std::size_t expected = 2u * static_cast<std::size_t>(bed_.count());
  if (!bed_.hidden().empty()) {
    ASSERT_EQ(bySerial["SN-0099"].size(), 1u) << "the hidden appliance is found by multicast DNS only";
    ++expected;
  }
  // The loop above looks only at expected serials. Summing over the whole map also catches a
  // device with a serial the bed does not know.
  std::size_t total = 0;
  for (const auto& [serial, seen] : bySerial) total += seen.size();
  EXPECT_EQ(total, expected);
  // The browse window (4 s) bounds it here: the sweep of a /24 with lowered ARP timers is shorter.
  EXPECT_LT(took, 8s);
}

// Empties both sources: the appliances stop announcing themselves, and the sweep gets a list of
// addresses where nothing should answer. The stream must then end by closing, without delivering a
// device first.
TEST_F(LanTest, ScanThatFindsNothingEndsWithAnEmptyClosedStream) {
  // Undo can be neither copied nor moved, so a vector could not grow with it. A list builds each
  // element in place and leaves it there.
  std::list<Undo> undo;
  for (int i = 1; i <= bed_.count(); ++i) {
    lan({"ctl", std::to_string(i), R"({"mdns":"off"})"});
    undo.emplace_back(this, std::vector<std::string>{"ctl", std::to_string(i), R"({"mdns":"full"})"});
  }
  if (!bed_.hidden().empty()) {  // advertised by python3-zeroconf: unplugged instead
    lan({"link", "hidden", "down"});
    undo.emplace_back(this, std::vector<std::string>{"link", "hidden", "up"});
  }
  auto scanner = quickScanner();
  std::vector<std::string> absent;
  // Ten addresses, with last numbers 100 to 109. The test relies on no appliance holding one of
  // them.
  for (int host = 100; host < 110; ++host) absent.push_back(bed_.net() + "." + std::to_string(host));
  scanner->sweep = [absent] { return absent; };
  auto stream = scanner->Scan(base::Context::background());
  auto d = stream->recv();
  // The message reads the device only if there is one, so it shows what was found when the check
  // fails.
  EXPECT_FALSE(d.has_value()) << (d ? d->Serial + " at " + d->Addresses.front() : "");
  EXPECT_TRUE(stream->closed());
}

// Checks that a cancelled scan ends promptly and still closes its stream, so that a reader waiting
// in recv is released.
TEST_F(LanTest, CancellingMidSweepClosesTheStream) {
  auto scanner = quickScanner();
  // Without a browse, the sweep is the only source of devices, so the first one received shows
  // that the sweep is under way.
  scanner->browse = nullptr;
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  auto stream = scanner->Scan(ctx);
  auto first = stream->recv();
  ASSERT_TRUE(first.has_value());
  // Started before cancel(), so the one-second limit covers the cancel call as well as draining
  // the stream.
  const auto start = base::Clock::now();
  cancel();
  // Devices found before the cancel may still be delivered. They are read and dropped until recv
  // comes back empty.
  while (stream->recv()) {
  }
  EXPECT_TRUE(stream->closed());
  EXPECT_LT(base::Clock::now() - start, 1s);
}

// The wanted device carries its serial and its old address. Since the appliance has moved to .122,
// the old address leads nowhere and the serial has to identify it at the new one.
TEST_F(LanTest, FindDeviceFollowsAnApplianceToANewAddressBySweep) {
  lan({"move", "2", bed_.net() + ".122"});
  Undo back(this, std::vector<std::string>{"move", "2", bed_.home(2)});
  auto scanner = quickScanner();
  scanner->client.timeout = 1s;
  scanner->browse = nullptr;  // so that the sweep step is the one that finds it
  Device want;
  want.Serial = bed_.serial(2);
  want.Addresses = {bed_.home(2)};
  auto got = scanner->FindDevice(base::Context::background(), want);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Serial, bed_.serial(2));
  EXPECT_EQ(got->Addresses, std::vector<std::string>{bed_.net() + ".122"});
}

// Moves the appliance as in the previous test but leaves the browse to find it. A 60 s window
// against a 10 s limit shows that the search returns on the matching answer and does not sit the
// window out.
TEST_F(LanTest, FindDeviceTakesTheMulticastDnsAnswerWithoutWaitingForTheWindow) {
  lan({"move", "2", bed_.net() + ".122"});
  Undo back(this, std::vector<std::string>{"move", "2", bed_.home(2)});
  auto scanner = quickScanner();
  scanner->client.timeout = 1s;
  // Only the window is changed, so the queries keep their default times.
  BrowseOptions longWindow;
  longWindow.window = 60s;
  scanner->browse = [longWindow](const base::Context& ctx, base::Channel<std::string>& out) {
    browseAddresses(ctx, longWindow, out);
  };
  bool swept = false;
  // Records that it was called and returns no addresses, so a new address in the result can only
  // have come from the browse.
  scanner->sweep = [&] {
    swept = true;
    return std::vector<std::string>{};
  };
  Device want;
  want.Serial = bed_.serial(2);
  want.Addresses = {bed_.home(2)};
  const auto start = base::Clock::now();
  auto got = scanner->FindDevice(base::Context::background(), want);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_LT(base::Clock::now() - start, 10s);
  EXPECT_EQ(got->Addresses, std::vector<std::string>{bed_.net() + ".122"});
  // Still false, which shows that the search did not get as far as the sweep.
  EXPECT_FALSE(swept);
}

// With its link down, the appliance can neither answer a probe nor announce itself. Serial, MAC
// and last address are all given, so the test also shows that none of them produces a match with
// another appliance.
TEST_F(LanTest, FindDeviceFailsWhenTheApplianceIsGone) {
  lan({"link", "3", "down"});
  Undo back(this, std::vector<std::string>{"link", "3", "up"});
  auto scanner = quickScanner();
  scanner->client.timeout = 1s;
  Device want;
  want.Serial = bed_.serial(3);
  want.MACs = {bed_.mac(3)};
  want.Addresses = {bed_.home(3)};
  auto got = scanner->FindDevice(base::Context::background(), want);
  ASSERT_FALSE(got);
  // Compared as a whole, so a change to this message needs a change here too.
  EXPECT_EQ(got.error().message(), "device not found on the network");
}

// The fault answers 503 on /network/status alone, so the appliance can still be identified while
// its interface list is unavailable. The MAC expected below must then come from elsewhere, namely
// this PC's ARP table.
TEST_F(LanTest, ArpTableGivesTheMacWhenTheInterfaceListFails) {
  lan({"ctl", "1", R"({"fault":{"mode":"status","path":"/network/status","status":503}})"});
  Undo back(this, std::vector<std::string>{"ctl", "1", R"({"fault":null})"});
  auto scanner = NewScanner();
  auto d = scanner->ProbeAddr(base::Context::background(), bed_.home(1));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->MACs, std::vector<std::string>{bed_.mac(1)});
}

// The hidden appliance is advertised by python3-zeroconf, so this also checks the browser against
// a responder that is not ours.
TEST_F(LanTest, MulticastDnsAloneFindsAnApplianceNoSweepCovers) {
  if (bed_.hidden().empty()) GTEST_SKIP() << "bed without the hidden appliance (scripts/lan up --hidden)";
  // Checks the premise first: the hidden address is not in the sweep list built from the PC's real
  // interfaces. A sighting in the scan below can then only come from multicast DNS.
  auto swept = sweepAddrs(listInterfaces, nullptr);
  EXPECT_EQ(std::count(swept.begin(), swept.end(), bed_.hidden()), 0);
  auto scanner = quickScanner();
  auto stream = scanner->Scan(base::Context::background());
  int hiddenSightings = 0;
  // Reads the stream to its end and does not stop at the first match, so that a second sighting
  // would be counted too. Other appliances are ignored.
  while (auto d = stream->recv())
    if (d->Serial == "SN-0099") {
      ++hiddenSightings;
      EXPECT_EQ(d->Addresses, std::vector<std::string>{bed_.hidden()});
    }
  EXPECT_EQ(hiddenSightings, 1);
}

// A PTR record gives only a service instance's name, not its address, so the browser has to ask
// further before it can report appliance 1. Appliance 2 still answers in full and shows that the
// ordinary path works alongside.
TEST_F(LanTest, BrowseAsksForWhatTheAnswersLeaveOut) {
  lan({"ctl", "1", R"({"mdns":"ptr-only"})"});
  Undo back(this, std::vector<std::string>{"ctl", "1", R"({"mdns":"full"})"});
  auto found = browseMDNS(base::Context::background(), quickBrowse());
  EXPECT_EQ(std::count(found.begin(), found.end(), bed_.home(1)), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), bed_.home(2)), 1);
}

// The holder sets neither SO_REUSEADDR nor SO_REUSEPORT, so a later bind to the same port fails.
// The browse must still give each appliance's address exactly once.
TEST_F(LanTest, BrowseFallsBackToUnicastAnswersWhenPort5353IsTaken) {
  // Another responder holding the port without sharing it, as some system daemons do.
  int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kMdnsPort);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  // Must succeed before the browse starts, or the port would be free and the fallback would not be
  // exercised.
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto found = browseMDNS(base::Context::background(), quickBrowse());
  ::close(holder);
  for (int i = 1; i <= bed_.count(); ++i) EXPECT_EQ(std::count(found.begin(), found.end(), bed_.home(i)), 1);
}

// The scan's report for the three ways an appliance goes missing, or half-missing, on the bed.
class ScanReportLanTest : public LanTest {
 protected:
  // Changes appliance i for this test only.
  void change(int i) {
    changed_ = i;
    // Must run before the test alters the appliance, or the altered state would be saved as the
    // one to restore. There is room for one saved appliance, so a test calls change() once.
    saved_ = bed_.save(i);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after SetUp has skipped or failed. changed_ is then still 0,
    // and there is nothing to restore.
    if (changed_ > 0) bed_.restore(changed_, saved_);
  }

  // The bed's /24 with its third number one higher: a subnet the PC has no route to.
  std::string otherSubnet(int host) const {
    const auto dot = bed_.net().rfind('.');
    const int third = std::stoi(bed_.net().substr(dot + 1));
    return bed_.net().substr(0, dot + 1) + std::to_string(third + 1) + "." + std::to_string(host);
  }

  ScanReport scan() {
    auto scanner = quickScanner();
    auto recorder = std::make_shared<ScanRecorder>();
    auto stream = scanner->Scan(base::Context::background(), recorder);
    // The devices themselves are not needed, but the stream must be read to its end: the snapshot
    // fills sweepOnly only once the state is "done".
    while (stream->recv()) {
    }
    return recorder->snapshot();
  }

  // The result refers into r, so r must outlive it; do not pass a temporary report.
  const NetworkReport& bedNetwork(const ScanReport& r) const {
    auto it = std::find_if(r.networks.begin(), r.networks.end(),
                           [&](const NetworkReport& n) { return n.network == bed_.net() + ".0/24"; });
    if (it != r.networks.end()) return *it;
    ADD_FAILURE() << "no report of the bed's network";
    // Gives the caller a valid, empty report after the recorded failure. Its later checks then
    // fail in the ordinary way, where dereferencing end() would be undefined behaviour.
    static const NetworkReport none;
    return none;
  }

  // Tests give only the start of a cause, so the advice after it can be reworded without breaking
  // them.
  static bool hasCause(const ScanReport& r, const std::string& start) {
    const auto causes = explainScan(r).causes;
    return std::any_of(causes.begin(), causes.end(), [&](const std::string& c) { return c.starts_with(start); });
  }
  static std::string causes(const ScanReport& r) {
    std::string all;
    for (const auto& c : explainScan(r).causes) all += c + "\n";
    return all;
  }

  // Appliances are numbered from 1, so 0 means that no appliance was changed.
  int changed_ = 0;
  std::string saved_;
};

// Appliance 1 keeps its link but gets an address the sweep does not cover. Its announcement still
// arrives, and the explanation has to combine that with the bed's network to name the cause.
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
  // Each probe counts under exactly one outcome, so the four counts must add up to the probes
  // made.
  EXPECT_EQ(n.appliances + n.others + n.refused + n.silent, n.probed);
  ASSERT_NE(std::find(r.announced.begin(), r.announced.end(), away), r.announced.end())
      << "its multicast DNS answer crosses the shared link";
  EXPECT_TRUE(hasCause(r, "Another subnet: the appliance at " + away + " announced itself by multicast DNS"))
      << causes(r);
}

// The sweep count stays complete because only the announcement is switched off. Exactly one entry
// in sweepOnly also shows that the other appliances were matched with their announcements.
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

// Only the device API goes quiet, so the appliance still announces itself. The browse thus
// supplies an address whose probe ends as silent, and that pair is what the cause is built from.
TEST_F(ScanReportLanTest, AnApplianceWhoseDeviceApiIsSilentIsNamedFromItsAnnouncement) {
  change(3);
  bed_.ctl(3, R"({"fault":{"mode":"silent"}})");
  const auto r = scan();

  const auto& n = bedNetwork(r);
  EXPECT_EQ(n.appliances, static_cast<std::size_t>(bed_.count() - 1));
  // At least one, not exactly one, because sweep addresses with nobody behind them count as silent
  // too.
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
