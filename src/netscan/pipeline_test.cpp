/*
 * Runs scans and device searches against fake HTTP devices on loopback, with browse and sweep
 * replaced by fixed address lists or scripted sources. The stream tests check which records arrive
 * and that the stream closes, also after a cancel or the scanner's destruction. The search tests
 * drive FindDevice through known addresses, browse and sweep in turn, and use flags and request
 * counts to show which stage ran. The last test covers the identity rules alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "netscan/fake_device_test_util.h"
#include "netscan/scanner.h"

namespace fixdesk::netscan {
namespace {

using namespace std::chrono_literals;
using testing::FakeDevice;
using testing::refusedAddress;

// Addresses here are host:port texts, so baseURL adds only the scheme. The lists are copied into
// the sources, which are called after this function has returned.
std::unique_ptr<Scanner> loopbackScanner(std::vector<std::string> browsed, std::vector<std::string> swept) {
  auto s = std::make_unique<Scanner>();
  s->client.timeout = 2s;
  s->poolSize = 8;
  s->baseURL = [](const std::string& a) { return "http://" + a; };
  s->browse = [browsed](const base::Context& ctx, base::Channel<std::string>& out) {
    for (const auto& a : browsed)
      if (!out.send(ctx, a)) return;
  };
  s->sweep = [swept] { return swept; };
  return s;
}

// Returns only once the stream is closed and drained, so a scan that never closes hangs the test
// instead of failing it.
std::vector<std::string> drainSerials(const DeviceStream& stream) {
  std::vector<std::string> serials;
  while (auto d = stream->recv()) serials.push_back(d->Serial);
  return serials;
}

// SN-A is announced and swept, so it comes twice; SN-B is only swept, and the twenty refused
// addresses add nothing. Sorting is needed because the probes finish in no fixed order.
TEST(Scan, YieldsOneRecordPerSightingAndCloses) {
  FakeDevice a("SN-A"), b("SN-B");
  std::vector<std::string> swept = {a.address(), b.address()};
  for (int i = 0; i < 20; ++i) swept.push_back(refusedAddress());
  auto scanner = loopbackScanner({a.address()}, swept);
  auto serials = drainSerials(scanner->Scan(base::Context::background()));
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<std::string>{"SN-A", "SN-A", "SN-B"}));
}

TEST(Scan, NothingFoundGivesAnEmptyClosedStream) {
  auto scanner = loopbackScanner({}, {refusedAddress(), refusedAddress()});
  auto stream = scanner->Scan(base::Context::background());
  EXPECT_FALSE(stream->recv().has_value());
  EXPECT_TRUE(stream->closed());
}

// With eight workers both addresses are probed at once. The slow device is first in the list but
// answers 300 ms later, so list order would give SN-SLOW first.
TEST(ScanIPs, RecordsComeOutInTheOrderProbesFinish) {
  FakeDevice slow("SN-SLOW"), fast("SN-FAST");
  slow.set("/system/info", testing::slow(300ms, testing::systemInfoBody("SN-SLOW")));
  auto scanner = loopbackScanner({}, {});
  auto serials = drainSerials(scanner->scanIPs(base::Context::background(), {slow.address(), fast.address()}));
  EXPECT_EQ(serials, (std::vector<std::string>{"SN-FAST", "SN-SLOW"}));
}

TEST(Scan, CancellingMidSweepClosesTheStream) {
  FakeDevice silent;
  silent.set("/system/info", testing::silent());
  auto scanner = loopbackScanner({}, std::vector<std::string>(40, silent.address()));
  // Far beyond the 2 s allowed below, so only the cancel can end the eight waiting probes in time,
  // with 32 addresses still queued.
  scanner->client.timeout = 30s;
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  auto stream = scanner->Scan(ctx);
  while (silent.requests().size() < 8) std::this_thread::yield();  // every worker is waiting
  const auto start = base::Clock::now();
  cancel();
  EXPECT_FALSE(stream->recv().has_value());
  EXPECT_TRUE(stream->closed());
  EXPECT_LT(base::Clock::now() - start, 2s);
}

TEST(Scan, ScannerGoingAwayEndsAScanNobodyReads) {
  FakeDevice a("SN-A");
  auto scanner = loopbackScanner({a.address()}, {a.address()});
  auto stream = scanner->Scan(base::Context::background());
  scanner.reset();  // joins; must not hang on the unread hand-over
  // The stream is shared, so it can still be asked after the scanner is gone.
  EXPECT_TRUE(stream->closed());
}

// One search: known becomes want.Addresses, while browsed and swept feed the scanner's two
// sources, so the lists a case fills decide which stage can find the device.
struct FindCase {
  const char* name;
  Device want;
  std::vector<std::string> known, browsed, swept;
  std::string wantError;  // empty: found SN-A
};

TEST(FindDevice, Table) {
  FakeDevice a("SN-A"), other("SN-OTHER");
  // The MAC that the search without a serial has to match, in the same text.
  a.set("/network/status", testing::ok(R"([{"code":"eth0","mac":"02:00:00:00:00:0a"}])"));
  const std::string gone = refusedAddress();
  auto dev = [](std::string serial, std::vector<std::string> macs) {
    Device d;
    d.Serial = std::move(serial);
    d.MACs = std::move(macs);
    return d;
  };
  const FindCase cases[] = {
      {"at a known address", dev("SN-A", {}), {gone, a.address()}, {}, {}, ""},
      {"serial wins over different macs", dev("SN-A", {"02:99:99:99:99:99"}), {a.address()}, {}, {}, ""},
      {"by multicast DNS after the known addresses", dev("SN-A", {}), {other.address()}, {a.address()}, {}, ""},
      {"by the matching answer after one that does not match",
       dev("SN-A", {}),
       {gone},
       {other.address(), gone, a.address()},
       {},
       ""},
      {"by sweep", dev("SN-A", {}), {gone}, {other.address()}, {other.address(), gone, a.address()}, ""},
      {"no serial: by shared mac", dev("", {"02:00:00:00:00:0a"}), {}, {}, {other.address(), a.address()}, ""},
      {"not found",
       dev("SN-A", {}),
       {gone, other.address()},
       {other.address()},
       {other.address(), gone},
       "device not found on the network"},
      {"no identity", dev("", {}), {a.address()}, {a.address()}, {a.address()}, "device has no identity to search by"},
  };
  for (const auto& c : cases) {
    auto scanner = loopbackScanner(c.browsed, c.swept);
    Device want = c.want;
    want.Addresses = c.known;
    auto got = scanner->FindDevice(base::Context::background(), want);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      EXPECT_EQ(got->Serial, "SN-A") << c.name;
      // The result carries the address that answered, not the known ones it was searched with,
      // such as the refused one in the first case.
      EXPECT_EQ(got->Addresses, std::vector<std::string>{a.address()}) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), c.wantError) << c.name;
    }
  }
}

// A browse whose window stays open after its answers until the search lets go of it.
struct HeldBrowse {
  std::vector<std::string> answers;
  std::function<void()> onStart = [] {};
  std::atomic<bool> started = false;
  std::atomic<bool> released = false;  // its context ended before the window did

  // The returned function keeps a pointer to this object, so the object must outlive the calls.
  // onStart runs before the first answer is sent, which lets a test look at the state the earlier
  // stage left.
  AddressBrowse source() {
    return [this](const base::Context& ctx, base::Channel<std::string>& out) {
      started = true;
      onStart();
      for (const auto& a : answers)
        if (!out.send(ctx, a)) return;
      released = ctx.waitFor(30s);
    };
  }
};

Device withSerial(std::string serial, std::vector<std::string> addresses) {
  Device d;
  d.Serial = std::move(serial);
  d.Addresses = std::move(addresses);
  return d;
}

// The known address refuses, the first answer is another device and the second matches; the search
// must then cancel the browse rather than sit out its 30 s.
TEST(FindDevice, AMatchingAnswerEndsTheBrowseAtOnce) {
  FakeDevice a("SN-A"), other("SN-OTHER");
  const std::string gone = refusedAddress();
  HeldBrowse browse{.answers = {other.address(), a.address()}};
  auto scanner = loopbackScanner({}, {});
  scanner->browse = browse.source();
  bool swept = false;
  scanner->sweep = [&] {
    swept = true;
    return std::vector<std::string>{};
  };
  std::vector<std::string> lines;
  scanner->log = [&](const std::string& line) { lines.push_back(line); };

  const auto start = base::Clock::now();
  auto got = scanner->FindDevice(base::Context::background(), withSerial("SN-A", {gone}));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_LT(base::Clock::now() - start, 10s) << "waited for the browse window";
  EXPECT_EQ(got->Serial, "SN-A");
  EXPECT_EQ(got->Addresses, std::vector<std::string>{a.address()});
  // Read after FindDevice has returned, so the browse has to be over by then, not only told to
  // stop.
  EXPECT_TRUE(browse.released);
  EXPECT_FALSE(swept);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("netscan: found SN-A at " + a.address() + " by multicast DNS: known addresses "))
      << lines[0];
}

// SN-OTHER sits at a known address and is announced too. Its request count is taken as the browse
// starts; an unchanged count at the end shows that the announcement caused no second probe.
TEST(FindDevice, KnownAddressesComeBeforeTheBrowseAndAreNotProbedTwice) {
  FakeDevice a("SN-A"), other("SN-OTHER");
  HeldBrowse browse{.answers = {other.address(), a.address()}};
  std::size_t knownProbedAtBrowse = 0;
  browse.onStart = [&] { knownProbedAtBrowse = other.requests().size(); };
  auto scanner = loopbackScanner({}, {});
  scanner->browse = browse.source();
  auto got = scanner->FindDevice(base::Context::background(), withSerial("SN-A", {other.address()}));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Addresses, std::vector<std::string>{a.address()});
  EXPECT_GT(knownProbedAtBrowse, 0u);
  EXPECT_EQ(other.requests().size(), knownProbedAtBrowse) << "the known address was probed again";

  // Second search, now with the right device at the known address: the browse must not even start.
  HeldBrowse unused{.answers = {other.address()}};
  scanner->browse = unused.source();
  got = scanner->FindDevice(base::Context::background(), withSerial("SN-A", {a.address()}));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_FALSE(unused.started) << "browsed although a known address answered";
}

// The first answer is a device that never replies and holds its probe for 500 ms. The source
// offers all 42 answers (1 silent, 40 refused, 1 match) without waiting, so the search must keep
// receiving while that probe runs.
TEST(FindDevice, TakesEveryAnswerOfTheWindowWhileAProbeIsSlow) {
  FakeDevice a("SN-A"), slow("SN-SLOW");
  slow.set("/system/info", testing::silent());
  std::vector<std::string> answers = {slow.address()};
  for (int i = 0; i < 40; ++i) answers.push_back(refusedAddress());
  answers.push_back(a.address());
  auto scanner = loopbackScanner({}, {});
  scanner->client.timeout = 500ms;
  // The window ends at once: what cannot be handed over now is lost, as a browse that stops reading.
  std::size_t lost = 0;
  scanner->browse = [&](const base::Context&, base::Channel<std::string>& out) {
    for (auto address : answers)
      if (out.trySend(address) != base::Channel<std::string>::TrySend::sent) ++lost;
  };
  auto got = scanner->FindDevice(base::Context::background(), withSerial("SN-A", {refusedAddress()}));
  EXPECT_EQ(lost, 0u);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Addresses, std::vector<std::string>{a.address()});
}

// The device would answer at a known, an announced and a swept address, so an empty request list
// shows that the identity check comes before all three stages.
TEST(FindDevice, NoIdentityMakesNoRequest) {
  FakeDevice a("SN-A");
  auto scanner = loopbackScanner({a.address()}, {a.address()});
  Device want;
  want.Addresses = {a.address()};
  auto got = scanner->FindDevice(base::Context::background(), want);
  ASSERT_FALSE(got);
  EXPECT_TRUE(errorIs(got.error(), ErrNoIdentity));
  EXPECT_TRUE(a.requests().empty());
}

// Cancelled before the call: the error must be the context's own, not the one for a device that
// was not found, although the device is reachable.
TEST(FindDevice, EndedContextGivesItsError) {
  FakeDevice a("SN-A");
  auto scanner = loopbackScanner({a.address()}, {a.address()});
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  cancel();
  Device want;
  want.Serial = "SN-A";
  want.Addresses = {a.address()};
  auto got = scanner->FindDevice(ctx, want);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "context canceled");
}

// Serials decide when both sides have one, whatever the MACs say; otherwise one shared MAC is
// enough. An empty MAC matches nothing, not even another empty one.
TEST(Identity, Rules) {
  auto dev = [](std::string serial, std::vector<std::string> macs) {
    Device d;
    d.Serial = std::move(serial);
    d.MACs = std::move(macs);
    return d;
  };
  EXPECT_FALSE(hasIdentity(dev("", {})));
  EXPECT_TRUE(hasIdentity(dev("S", {})));
  EXPECT_TRUE(hasIdentity(dev("", {"m"})));
  EXPECT_TRUE(sameDevice(dev("S", {"x"}), dev("S", {"y"})));
  EXPECT_FALSE(sameDevice(dev("S", {"m"}), dev("T", {"m"})));
  EXPECT_TRUE(sameDevice(dev("S", {"m"}), dev("", {"m"})));  // probed without serial: by macs
  EXPECT_FALSE(sameDevice(dev("", {"M"}), dev("", {"m"})));  // exact text
  EXPECT_FALSE(sharesMAC({}, {"m"}));
  EXPECT_FALSE(sharesMAC({""}, {""}));
  EXPECT_TRUE(sharesMAC({"a", "b"}, {"c", "b"}));
}

}  // namespace
}  // namespace fixdesk::netscan
