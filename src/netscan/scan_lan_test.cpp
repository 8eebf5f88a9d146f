// Integration tests on the simulated appliance LAN. They scan, so they run only inside the test
// bed's PC namespace: start them through `scripts/lan exec`, which checks the namespace's routes.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <sstream>

#include "netscan/child_process.h"
#include "netscan/mdns_browser.h"
#include "netscan/scanner.h"
#include "netscan/sweep.h"

namespace fixdesk::netscan {
namespace {

using namespace std::chrono_literals;

struct Bed {
  std::string net;  // "10.77.0"
  int count = 0;
  std::string hidden;  // address of the appliance only multicast DNS can find, or empty
  std::string script;

  std::string appliance(int i) const { return net + "." + std::to_string(20 + i); }
  std::string serial(int i) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "SN-%04d", i);
    return buf;
  }
  std::string mac(int i) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "02:fd:00:00:%02x:%02x", i / 256, i % 256);
    return buf;
  }
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Every route of this namespace must lead into the bed's networks (a second check beside the one
// of scripts/lan, so that a test started some other way never scans a real network).
bool onlyTestRoutes(const Bed& bed, std::string& why) {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // header
  while (std::getline(routes, line)) {
    std::istringstream in(line);
    std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
    in >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask;
    auto dotted = [](const std::string& hex) {
      unsigned long v = std::stoul(hex, nullptr, 16);  // little-endian in this file
      return dottedText(
          static_cast<std::uint32_t>(((v & 0xff) << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24)));
    };
    const std::string d = dotted(dest), m = dotted(mask);
    if (d == bed.net + ".0" && m == "255.255.255.0") continue;
    if (!bed.hidden.empty() && d == bed.hidden && m == "255.255.255.255") continue;
    why = "route to " + d + "/" + m + " via " + iface;
    return false;
  }
  return true;
}

class LanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bed_.net = env("FIXDESK_LAN_NET");
    bed_.hidden = env("FIXDESK_LAN_HIDDEN");
    bed_.script = env("FIXDESK_LAN_SCRIPT");
    if (bed_.net.empty() || bed_.script.empty()) GTEST_SKIP() << "not in the test bed: run through scripts/lan exec";
    bed_.count = std::atoi(env("FIXDESK_LAN_COUNT").c_str());
    std::string why;
    ASSERT_TRUE(onlyTestRoutes(bed_, why)) << "refusing to scan: " << why;
    ASSERT_GE(bed_.count, 3);
  }

  // Runs scripts/lan with these arguments (outside this namespace's reach: it works on the bed).
  void lan(std::vector<std::string> args) {
    args.insert(args.begin(), bed_.script);
    auto out = runChild(args, 10s);
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ(out->exitStatus, 0) << out->stdoutText;
  }

  // Undoes a change of the bed when the test ends, however it ends.
  struct Undo {
    Undo(LanTest* t, std::vector<std::string> a) : test(t), args(std::move(a)) {}
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    ~Undo() { test->lan(args); }
    LanTest* test;
    std::vector<std::string> args;
  };

  static BrowseOptions quickBrowse() {
    BrowseOptions o;
    o.window = 1500ms;
    o.queryAt = {0ms, 500ms, 1000ms};
    return o;
  }

  std::unique_ptr<Scanner> quickScanner() {
    auto s = NewScanner();
    s->browse = [](const base::Context& ctx, base::Channel<std::string>& out) {
      browseAddresses(ctx, quickBrowse(), out);
    };
    return s;
  }

  Bed bed_;
};

TEST_F(LanTest, FullScanFindsEveryApplianceOncePerSource) {
  auto scanner = NewScanner();
  std::map<std::string, std::vector<Device>> bySerial;
  const auto start = base::Clock::now();
  auto stream = scanner->Scan(base::Context::background());
  while (auto d = stream->recv()) bySerial[d->Serial].push_back(*d);
  const auto took = base::Clock::now() - start;
  EXPECT_TRUE(stream->closed());

  for (int i = 1; i <= bed_.count; ++i) {
    const auto& seen = bySerial[bed_.serial(i)];
    ASSERT_EQ(seen.size(), 2u) << bed_.serial(i) << ": once by the sweep, once by multicast DNS";
    for (const auto& d : seen) {
      EXPECT_EQ(d.Model, "Velorin V1");
      EXPECT_EQ(d.Addresses, std::vector<std::string>{bed_.appliance(i)});
      EXPECT_EQ(d.MACs, std::vector<std::string>{bed_.mac(i)});  // wlan0 left out
      EXPECT_EQ(d.Condition, "online_idle");
      EXPECT_EQ(d.SoftwareVersionDisplay, "4.2.0");
    }
  }
  std::size_t expected = 2u * static_cast<std::size_t>(bed_.count);
  if (!bed_.hidden.empty()) {
    ASSERT_EQ(bySerial["SN-0099"].size(), 1u) << "the hidden appliance is found by multicast DNS only";
    ++expected;
  }
  std::size_t total = 0;
  for (const auto& [serial, seen] : bySerial) total += seen.size();
  EXPECT_EQ(total, expected);
  // The browse window (4 s) bounds it here: the sweep of a /24 with lowered ARP timers is shorter.
  EXPECT_LT(took, 8s);
}

TEST_F(LanTest, ScanThatFindsNothingEndsWithAnEmptyClosedStream) {
  std::list<Undo> undo;
  for (int i = 1; i <= bed_.count; ++i) {
    lan({"ctl", std::to_string(i), R"({"mdns":"off"})"});
    undo.emplace_back(this, std::vector<std::string>{"ctl", std::to_string(i), R"({"mdns":"full"})"});
  }
  if (!bed_.hidden.empty()) {  // advertised by python3-zeroconf: unplugged instead
    lan({"link", "hidden", "down"});
    undo.emplace_back(this, std::vector<std::string>{"link", "hidden", "up"});
  }
  auto scanner = quickScanner();
  std::vector<std::string> absent;
  for (int host = 100; host < 110; ++host) absent.push_back(bed_.net + "." + std::to_string(host));
  scanner->sweep = [absent] { return absent; };
  auto stream = scanner->Scan(base::Context::background());
  auto d = stream->recv();
  EXPECT_FALSE(d.has_value()) << (d ? d->Serial + " at " + d->Addresses.front() : "");
  EXPECT_TRUE(stream->closed());
}

TEST_F(LanTest, CancellingMidSweepClosesTheStream) {
  auto scanner = quickScanner();
  scanner->browse = nullptr;
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  auto stream = scanner->Scan(ctx);
  auto first = stream->recv();
  ASSERT_TRUE(first.has_value());
  const auto start = base::Clock::now();
  cancel();
  while (stream->recv()) {
  }
  EXPECT_TRUE(stream->closed());
  EXPECT_LT(base::Clock::now() - start, 1s);
}

TEST_F(LanTest, FindDeviceFollowsAnApplianceToANewAddressBySweep) {
  lan({"move", "2", bed_.net + ".122"});
  Undo back(this, std::vector<std::string>{"move", "2", bed_.appliance(2)});
  auto scanner = quickScanner();
  scanner->client.timeout = 1s;
  scanner->browse = nullptr;  // so that the sweep step is the one that finds it
  Device want;
  want.Serial = bed_.serial(2);
  want.Addresses = {bed_.appliance(2)};
  auto got = scanner->FindDevice(base::Context::background(), want);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Serial, bed_.serial(2));
  EXPECT_EQ(got->Addresses, std::vector<std::string>{bed_.net + ".122"});
}

TEST_F(LanTest, FindDeviceTakesTheMulticastDnsAnswerWithoutWaitingForTheWindow) {
  lan({"move", "2", bed_.net + ".122"});
  Undo back(this, std::vector<std::string>{"move", "2", bed_.appliance(2)});
  auto scanner = quickScanner();
  scanner->client.timeout = 1s;
  BrowseOptions longWindow;
  longWindow.window = 60s;
  scanner->browse = [longWindow](const base::Context& ctx, base::Channel<std::string>& out) {
    browseAddresses(ctx, longWindow, out);
  };
  bool swept = false;
  scanner->sweep = [&] {
    swept = true;
    return std::vector<std::string>{};
  };
  Device want;
  want.Serial = bed_.serial(2);
  want.Addresses = {bed_.appliance(2)};
  const auto start = base::Clock::now();
  auto got = scanner->FindDevice(base::Context::background(), want);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_LT(base::Clock::now() - start, 10s);
  EXPECT_EQ(got->Addresses, std::vector<std::string>{bed_.net + ".122"});
  EXPECT_FALSE(swept);
}

TEST_F(LanTest, FindDeviceFailsWhenTheApplianceIsGone) {
  lan({"link", "3", "down"});
  Undo back(this, std::vector<std::string>{"link", "3", "up"});
  auto scanner = quickScanner();
  scanner->client.timeout = 1s;
  Device want;
  want.Serial = bed_.serial(3);
  want.MACs = {bed_.mac(3)};
  want.Addresses = {bed_.appliance(3)};
  auto got = scanner->FindDevice(base::Context::background(), want);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "device not found on the network");
}

TEST_F(LanTest, ArpTableGivesTheMacWhenTheInterfaceListFails) {
  lan({"ctl", "1", R"({"fault":{"mode":"status","path":"/network/status","status":503}})"});
  Undo back(this, std::vector<std::string>{"ctl", "1", R"({"fault":null})"});
  auto scanner = NewScanner();
  auto d = scanner->ProbeAddr(base::Context::background(), bed_.appliance(1));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->MACs, std::vector<std::string>{bed_.mac(1)});
}

// The hidden appliance is advertised by python3-zeroconf, so this also checks the browser against
// a responder that is not ours.
TEST_F(LanTest, MulticastDnsAloneFindsAnApplianceNoSweepCovers) {
  if (bed_.hidden.empty()) GTEST_SKIP() << "bed without the hidden appliance (scripts/lan up --hidden)";
  auto swept = sweepAddrs(listInterfaces, nullptr);
  EXPECT_EQ(std::count(swept.begin(), swept.end(), bed_.hidden), 0);
  auto scanner = quickScanner();
  auto stream = scanner->Scan(base::Context::background());
  int hiddenSightings = 0;
  while (auto d = stream->recv())
    if (d->Serial == "SN-0099") {
      ++hiddenSightings;
      EXPECT_EQ(d->Addresses, std::vector<std::string>{bed_.hidden});
    }
  EXPECT_EQ(hiddenSightings, 1);
}

TEST_F(LanTest, BrowseAsksForWhatTheAnswersLeaveOut) {
  lan({"ctl", "1", R"({"mdns":"ptr-only"})"});
  Undo back(this, std::vector<std::string>{"ctl", "1", R"({"mdns":"full"})"});
  auto found = browseMDNS(base::Context::background(), quickBrowse());
  EXPECT_EQ(std::count(found.begin(), found.end(), bed_.appliance(1)), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), bed_.appliance(2)), 1);
}

TEST_F(LanTest, BrowseFallsBackToUnicastAnswersWhenPort5353IsTaken) {
  // Another responder holding the port without sharing it, as some system daemons do.
  int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kMdnsPort);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto found = browseMDNS(base::Context::background(), quickBrowse());
  ::close(holder);
  for (int i = 1; i <= bed_.count; ++i) EXPECT_EQ(std::count(found.begin(), found.end(), bed_.appliance(i)), 1);
}

}  // namespace
}  // namespace fixdesk::netscan
