/*
 * Checks how one address becomes a device record, against a fake HTTP device on loopback and a
 * scripted arp. A test replaces the replies it cares about, probes through the fixture's scanner,
 * and compares the record or error text, the paths the device was asked for and the arp command
 * lines. Some tests put bounds on the time taken, to tell a cancel or a refusal from a timeout.
 * Two tables at the end cover the MAC text helpers alone.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/context.h"
#include "netscan/fake_device_test_util.h"
#include "netscan/scanner.h"

namespace fixdesk::netscan {
namespace {

using namespace std::chrono_literals;
using testing::FakeDevice;
using testing::Reply;

// A scanner whose addresses are "host:port" texts on loopback; arp answers from a script.
struct ProbeFixture : ::testing::Test {
  ProbeFixture() {
    scanner.client.timeout = 400ms;
    scanner.baseURL = [](const std::string& a) { return "http://" + a; };
    scanner.runCommand = [this](const std::vector<std::string>& argv) -> base::Result<ChildOutput> {
      arpCalls.push_back(argv);
      // The call is recorded first, so its number picks the output: with two outputs scripted, the
      // third call finds 3 > 2 and fails like a missing command. With an empty script the first
      // call already fails.
      if (arpCalls.size() > arpOutputs.size()) return base::fail("no such command");
      return arpOutputs[arpCalls.size() - 1];
    };
  }
  base::Result<Device> probe(const std::string& address) {
    return scanner.ProbeAddr(base::Context::background(), address);
  }

  Scanner scanner;
  std::vector<base::Result<ChildOutput>> arpOutputs;
  std::vector<std::vector<std::string>> arpCalls;
};

// eth0 pads to 00:11:22:aa:bb:0c, the same as eth1, and wlan0 is wireless, so three entries leave
// one MAC. arp stays unused because the interface list was readable.
TEST_F(ProbeFixture, BuildsTheRecordFromTheFourDocumentsInOrder) {
  FakeDevice dev("SN-0042");
  dev.set("/network/status",
          testing::ok(R"([{"code":"eth0","mac":"0:11:22:aa:bb:c"},{"code":"wlan0","mac":"66:55:44:33:22:11"},)"
                      R"({"code":"eth1","mac":"00:11:22:aa:bb:0c"}])"));
  auto d = probe(dev.address());
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->Serial, "SN-0042");
  EXPECT_EQ(d->Model, "Velorin V1");
  EXPECT_EQ(d->Addresses, std::vector<std::string>{dev.address()});
  EXPECT_EQ(d->MACs, std::vector<std::string>{"00:11:22:aa:bb:0c"});
  EXPECT_EQ(d->Branch, "master");
  EXPECT_EQ(d->SoftwareVersion, "4.2.0-3-x");
  EXPECT_EQ(d->SoftwareVersionDisplay, "4.2.0");
  EXPECT_EQ(d->Condition, "online_idle");
  // probe does not fill Version, VersionError or Connected, so they keep their defaults.
  EXPECT_EQ(d->Version, "");
  EXPECT_EQ(d->VersionError, "");
  EXPECT_FALSE(d->Connected);
  EXPECT_EQ(dev.requests(),
            (std::vector<std::string>{"/system/info", "/network/status", "/recovery/status", "/health-check/status"}));
  EXPECT_TRUE(arpCalls.empty());
}

// The same version text is shortened to 4.2.0 on the branch master, but shown whole for the tag
// test.
TEST_F(ProbeFixture, TagOtherThanMasterKeepsTheWholeVersion) {
  FakeDevice dev;
  dev.set("/system/info", testing::ok(testing::systemInfoBody("SN-1", "Velorin V1", "4.2.0-3-x", "test")));
  auto d = probe(dev.address());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->SoftwareVersionDisplay, "4.2.0-3-x");
}

TEST_F(ProbeFixture, IdentityFailures) {
  struct Case {
    const char* name;
    Reply reply;
    const char* want;
  };
  // A reply that is not 200 or does not decode reads as unreachable, even with a valid document
  // under a 503. The last two cases decode but name no model, which gives the other error.
  const Case cases[] = {
      {"status 404", testing::status(404, "{}"), "host unreachable"},
      {"status 503", testing::status(503, testing::systemInfoBody("SN-1")), "host unreachable"},
      {"not json", testing::ok("<html>hello</html>"), "host unreachable"},
      {"json array", testing::ok("[1,2]"), "host unreachable"},
      {"model of the wrong type", testing::ok(R"({"device":{"pretty_model_name":7}})"), "host unreachable"},
      {"silent past the limit", testing::silent(), "host unreachable"},
      {"no device member", testing::ok(R"({"software":{"version":"1"}})"), "not a Velorin device"},
      {"empty model", testing::ok(testing::systemInfoBody("SN-1", "")), "not a Velorin device"},
  };
  for (const auto& c : cases) {
    FakeDevice dev;
    dev.set("/system/info", c.reply);
    auto d = probe(dev.address());
    ASSERT_FALSE(d) << c.name;
    EXPECT_EQ(d.error().message(), c.want) << c.name;
    // Nothing else is asked when the identity read fails.
    EXPECT_EQ(dev.requests(), std::vector<std::string>{"/system/info"}) << c.name;
  }
}

TEST_F(ProbeFixture, RefusedConnectionFailsAtOnce) {
  int port = 0;
  {
    FakeDevice gone;
    // The device is destroyed at the end of this block, which leaves a port where nothing listens.
    port = gone.port();
  }
  const auto start = base::Clock::now();
  auto d = probe("127.0.0.1:" + std::to_string(port));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "host unreachable");
  // Half the 400 ms timeout, so a probe that waited for the limit would fail here.
  EXPECT_LT(base::Clock::now() - start, 200ms);
}

TEST_F(ProbeFixture, TheLimitCoversTheWholeBody) {
  FakeDevice dev;
  // Headers come at once, the body never finishes within the limit.
  httplib::Server trickle;
  trickle.Get("/system/info", [](const httplib::Request&, httplib::Response& res) {
    // One byte each 100 ms keeps the connection active, so a limit on the gap between reads would
    // not fire; only one on the whole request ends this.
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(100ms);
      return sink.write(" ", 1);
    });
  });
  int port = trickle.bind_to_any_port("127.0.0.1");
  std::jthread loop([&] { trickle.listen_after_bind(); });
  while (!trickle.is_running()) std::this_thread::yield();
  const auto start = base::Clock::now();
  auto d = probe("127.0.0.1:" + std::to_string(port));
  const auto took = base::Clock::now() - start;
  // Stopped before the first ASSERT: a failed one returns from the test, and the join of loop
  // would then wait on a server still running.
  trickle.stop();
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "host unreachable");
  // Just under the 400 ms limit, which shows that the probe was waiting for the body and did not
  // fail early.
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 1500ms);
}

// Only the model is needed to accept a device; without a serial, Key gives the address.
TEST_F(ProbeFixture, EmptySerialIsAcceptedAndTheKeyIsTheAddress) {
  FakeDevice dev;
  dev.set("/system/info", testing::ok(testing::systemInfoBody("")));
  auto d = probe(dev.address());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Serial, "");
  EXPECT_EQ(d->Key(), dev.address());
}

TEST_F(ProbeFixture, HostNameIsProbedUnchanged) {
  FakeDevice dev;
  const std::string address = "localhost:" + std::to_string(dev.port());
  auto d = probe(address);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->Addresses, std::vector<std::string>{address});
}

TEST_F(ProbeFixture, Conditions) {
  struct Case {
    const char* name;
    Reply recovery;
    Reply health;
    const char* want;
    // False only where recovery already says busy, since the health check then cannot change the
    // result.
    bool healthAsked;
  };
  const Case cases[] = {
      {"recovery running", testing::ok(R"({"in_progress":true})"), testing::ok(R"({"in_progress":false})"), "busy",
       false},
      {"recovery fails, health running", testing::status(503), testing::ok(R"({"in_progress":true})"), "busy", true},
      {"both idle", testing::ok(R"({"in_progress":false})"), testing::ok(R"({"in_progress":false})"), "online_idle",
       true},
      {"both fail", testing::status(404), testing::ok("nope"), "online_idle", true},
      {"text where a boolean belongs", testing::ok(R"({"in_progress":"yes"})"), testing::ok("{}"), "online_idle", true},
  };
  for (const auto& c : cases) {
    FakeDevice dev;
    dev.set("/recovery/status", c.recovery);
    dev.set("/health-check/status", c.health);
    auto d = probe(dev.address());
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(d->Condition, c.want) << c.name;
    auto reqs = dev.requests();
    EXPECT_EQ(std::find(reqs.begin(), reqs.end(), "/health-check/status") != reqs.end(), c.healthAsked) << c.name;
  }
}

// An empty list is a valid answer, unlike a failed read, so the MACs stay empty without the
// fallback.
TEST_F(ProbeFixture, EmptyInterfaceListDoesNotAskArp) {
  FakeDevice dev;
  dev.set("/network/status", testing::ok("[]"));
  auto d = probe(dev.address());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->MACs.empty());
  EXPECT_TRUE(arpCalls.empty());
}

// The dashed and the five-group texts are not six colon-separated groups, so they pass unpadded.
// Duplicates are compared as exact text, which keeps both spellings of the first address, and the
// empty entry is dropped.
TEST_F(ProbeFixture, MacsKeepTheirFormAndCase) {
  FakeDevice dev;
  dev.set("/network/status",
          testing::ok(R"([{"code":"eth0","mac":"AA:BB:CC:DD:EE:0F"},{"code":"eth1","mac":"aa:bb:cc:dd:ee:0f"},)"
                      R"({"code":"eth2","mac":"a-b-c-d-e-f"},{"code":"eth3","mac":"1:2:3:4:5"},)"
                      R"({"code":"eth4","mac":""}])"));
  auto d = probe(dev.address());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->MACs, (std::vector<std::string>{"AA:BB:CC:DD:EE:0F", "aa:bb:cc:dd:ee:0f", "a-b-c-d-e-f", "1:2:3:4:5"}));
}

TEST_F(ProbeFixture, ArpFallbackWhenTheInterfaceListFails) {
  FakeDevice dev;
  dev.set("/network/status", testing::status(503));
  const std::string host = dev.address();
  // One output for each form of the command, tried in turn until one yields a MAC: the two
  // incomplete entries give nothing, the third gives 2:fd:0:0:0:21, which is then padded.
  arpOutputs = {
      ChildOutput{.exitStatus = 0,
                  .stdoutText = "Address HWtype HWaddress Flags Mask Iface\n" + host +
                                " (incomplete) eth0\n"},  // no "ether": nothing
      ChildOutput{.exitStatus = 0, .stdoutText = "? (" + host + ") at (incomplete) on eth0\n"},
      ChildOutput{.exitStatus = 0, .stdoutText = "? (" + host + ") at 2:fd:0:0:0:21 [ether] on eth0\n"},
  };
  auto d = probe(host);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->MACs, std::vector<std::string>{"02:fd:00:00:00:21"});
  EXPECT_EQ(arpCalls, (std::vector<std::vector<std::string>>{{"arp", "-n", host}, {"arp", host}, {"arp", "-a", host}}));
  // The fallback runs before the status reads.
  EXPECT_EQ(dev.requests(),
            (std::vector<std::string>{"/system/info", "/network/status", "/recovery/status", "/health-check/status"}));
}

TEST_F(ProbeFixture, ArpThatYieldsNothingGivesNoMacs) {
  FakeDevice dev;
  dev.set("/network/status", testing::ok("not json"));
  // The first output holds a MAC but has exit status 1, so it is ignored; the second has none; the
  // third call runs past the script and fails.
  arpOutputs = {ChildOutput{.exitStatus = 1, .stdoutText = "x at 00:11:22:33:44:55"},
                ChildOutput{.exitStatus = 0, .stdoutText = "no entry"}};
  auto d = probe(dev.address());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->MACs.empty());
  EXPECT_EQ(arpCalls.size(), 3u);
}

// The 10 s timeout is far over the 2 s allowed, so only the cancel can end the request in time. It
// surfaces as host unreachable, like other failed identity reads.
TEST_F(ProbeFixture, CancellingAbortsTheRequestInFlight) {
  FakeDevice dev;
  dev.set("/system/info", testing::silent());
  scanner.client.timeout = 10s;
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  std::jthread canceller([&, c = cancel] {
    // Cancel once the request is with the server.
    while (dev.requests().empty()) std::this_thread::yield();
    c();
  });
  const auto start = base::Clock::now();
  auto d = scanner.ProbeAddr(ctx, dev.address());
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message(), "host unreachable");
  EXPECT_LT(base::Clock::now() - start, 2s);
}

// The cancel comes while the second document is pending. That read fails, arp takes no context and
// still supplies the MAC, and the two status reads end without reaching the device: two requests
// in all, and the condition falls to idle.
TEST_F(ProbeFixture, CancelledAfterTheIdentityReadStillGivesARecord) {
  FakeDevice dev;
  dev.set("/network/status", testing::silent());
  scanner.client.timeout = 10s;
  arpOutputs = {ChildOutput{.exitStatus = 0, .stdoutText = "? (x) at 02:00:00:00:00:09 [ether] on eth0"}};
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  std::jthread canceller([&, c = cancel] {
    while (dev.requests().size() < 2) std::this_thread::yield();
    c();
  });
  auto d = scanner.ProbeAddr(ctx, dev.address());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->MACs, std::vector<std::string>{"02:00:00:00:00:09"});
  EXPECT_EQ(d->Condition, "online_idle");
  EXPECT_EQ(dev.requests().size(), 2u);
}

// In a text of six colon-separated groups, a single character gets a leading zero; empty and
// longer groups stay, and so does letter case. Other texts come back unchanged: 1:2:3:4:5 has five
// groups.
TEST(NormalizeMac, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"0:11:22:aa:bb:c", "00:11:22:aa:bb:0c"},
      {"00:11:22:aa:bb:0c", "00:11:22:aa:bb:0c"},
      {"A:B:C:D:E:F", "0A:0B:0C:0D:0E:0F"},
      {"1:2:3:4:5", "1:2:3:4:5"},
      {"00-11-22-33-44-55", "00-11-22-33-44-55"},
      {"1::3:4:5:6", "01::03:04:05:06"},
      {"", ""},
      {"abc:1:2:3:4:5", "abc:01:02:03:04:05"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(normalizeMac(in), want) << in;
}

// The MAC is the word after "at" or "ether", returned unpadded, since macsForIP pads it later. The
// listing with dashed addresses has neither word, and an incomplete entry or an "at" with nothing
// after it gives an empty text.
TEST(MacFromArpOutput, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"? (10.0.0.2) at 02:fd:00:00:00:21 [ether] on eth0", "02:fd:00:00:00:21"},
      {"Address HWtype HWaddress Flags Mask Iface\n10.0.0.2 ether 2:fd:0:0:0:21 C eth0", "2:fd:0:0:0:21"},
      {"? (10.0.0.2) at (incomplete) on eth0", ""},
      {"10.0.0.2 ether incomplete C eth0", ""},
      {"Interface: 10.0.0.1 --- 0x4\n  10.0.0.2  02-fd-00-00-00-21  dynamic", ""},
      {"trailing at", ""},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(macFromArpOutput(in), want) << in;
}

}  // namespace
}  // namespace fixdesk::netscan
