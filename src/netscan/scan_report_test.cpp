/*
 * Tests the scan report at three levels without a real network. The recorder tests run a real
 * Scanner against fake devices on loopback, with its address sources replaced, and read the
 * recorder once the stream has ended. The explanation tests skip the scan: lan() and done() build
 * finished reports by hand, and each case alters only the fields that should lead to its cause.
 * The last test checks that the JSON form carries the same explanation.
 */
#include "netscan/scan_report.h"

#include <gtest/gtest.h>

#include <chrono>

#include "netscan/explain.h"
#include "netscan/fake_device_test_util.h"
#include "netscan/scanner.h"

namespace fixdesk::netscan {
namespace {

using namespace std::chrono_literals;
using testing::FakeDevice;
using testing::refusedAddress;

// Derives the network's name from the interface, so "eth0" gives "eth0-net". Network and swept
// range are equal, in keeping with narrowed being false.
SweepNetwork network(const char* interface, std::vector<std::string> addresses) {
  return SweepNetwork{.interface = interface,
                      .network = std::string(interface) + "-net",
                      .swept = std::string(interface) + "-net",
                      .narrowed = false,
                      .multicast = true,
                      .addresses = std::move(addresses)};
}

// The real pipeline with its worker pool on loopback: every probe lands in its network's count.
TEST(ScanRecorder, CountsEveryProbeOfTheScanByNetworkAndOutcome) {
  // Devices a and b answer as appliances, web answers with a 404, and silent and quiet do not
  // answer. Only the browse gives out quiet, so it must not show up in the sweep's counts.
  FakeDevice a("SN-A"), b("SN-B"), web("SN-W"), silent("SN-S"), quiet("SN-Q");
  web.set("/system/info", testing::status(404, "not found"));
  silent.set("/system/info", testing::silent());
  quiet.set("/system/info", testing::silent());
  std::vector<std::string> eth0 = {a.address(), web.address(), silent.address()};
  std::vector<std::string> eth1 = {b.address()};
  // Brings eth0 to 3 + 12 = 15 addresses and eth1, in the next line, to 1 + 5 = 6.
  for (int i = 0; i < 12; ++i) eth0.push_back(refusedAddress());
  for (int i = 0; i < 5; ++i) eth1.push_back(refusedAddress());
  const std::string gone = refusedAddress();

  auto s = std::make_unique<Scanner>();
  s->client.timeout = 300ms;
  // Six workers share 21 probes, so results can reach the recorder out of order and from several
  // threads.
  s->poolSize = 6;
  // Uses each fake's address just as it stands, so that probes go to loopback.
  s->baseURL = [](const std::string& address) { return "http://" + address; };
  s->browse = [&](const base::Context& ctx, base::Channel<std::string>& out) {
    // Covers the three ways an announced address can turn out here: an appliance, no answer in
    // time, and a refused connection.
    for (const auto& address : {a.address(), quiet.address(), gone})
      if (!out.send(ctx, address)) return;
  };
  s->networks = [&] { return std::vector<SweepNetwork>{network("eth0", eth0), network("eth1", eth1)}; };
  // Must list eth0's addresses before eth1's, in the order networks gives them. The recorder
  // credits a probe by its index alone, so another order would count it under the wrong network.
  s->sweep = [&] {
    auto all = eth0;
    all.insert(all.end(), eth1.begin(), eth1.end());
    return all;
  };
  auto recorder = std::make_shared<ScanRecorder>();
  auto stream = s->Scan(base::Context::background(), recorder);
  while (stream->recv()) {
  }
  const auto r = recorder->snapshot();

  EXPECT_EQ(r.state, "done");
  ASSERT_EQ(r.networks.size(), 2u);
  struct Want {
    // One row per network. For eth0, 1 appliance, 1 other, 12 refused and 1 silent make 15; for
    // eth1, 1 appliance and 5 refused make 6.
    std::size_t addresses, probed, appliances, others, refused, silent;
  } want[] = {{15, 15, 1, 1, 12, 1}, {6, 6, 1, 0, 5, 0}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& n = r.networks[i];
    EXPECT_EQ(n.addresses, want[i].addresses) << i;
    EXPECT_EQ(n.probed, want[i].probed) << i;
    EXPECT_EQ(n.appliances, want[i].appliances) << i;
    EXPECT_EQ(n.others, want[i].others) << i;
    EXPECT_EQ(n.refused, want[i].refused) << i;
    EXPECT_EQ(n.silent, want[i].silent) << i;
  }
  EXPECT_EQ(r.announced, (std::vector<std::string>{a.address(), quiet.address(), gone}));
  ASSERT_EQ(r.unanswered.size(), 2u);
  // The order is that of the announcements, although a refusal comes back sooner than the 300 ms
  // timeout that quiet runs into.
  EXPECT_EQ(r.unanswered[0].address, quiet.address());
  EXPECT_EQ(r.unanswered[0].outcome, ProbeOutcome::silent);
  EXPECT_EQ(r.unanswered[1].address, gone);
  EXPECT_EQ(r.unanswered[1].outcome, ProbeOutcome::refused);
  ASSERT_EQ(r.sweepOnly.size(), 1u);  // a was announced too
  EXPECT_EQ(r.sweepOnly[0].serial, "SN-B");
}

// Both workers are held by a device that does not answer, and the 5 s timeout is far longer than
// the test needs. The cancel therefore comes while no probe has finished, and probed must stay 0.
TEST(ScanRecorder, ACancelledScanSaysSoAndCountsOnlyFinishedProbes) {
  FakeDevice slow("SN-SLOW");
  slow.set("/system/info", testing::silent());
  auto s = std::make_unique<Scanner>();
  s->client.timeout = 5s;
  s->poolSize = 2;
  s->baseURL = [](const std::string& address) { return "http://" + address; };
  // Only a sweep list is given and no networks, so the scan has to plan a single unnamed network
  // for the two addresses. The same address twice still counts as two.
  s->sweep = [&] { return std::vector<std::string>{slow.address(), slow.address()}; };
  auto recorder = std::make_shared<ScanRecorder>();
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  auto stream = s->Scan(ctx, recorder);
  // Holds right after Scan returns, so the plan must be recorded before that and not later by a
  // worker.
  EXPECT_EQ(recorder->snapshot().state, "running");
  cancel();
  while (stream->recv()) {
  }
  const auto r = recorder->snapshot();
  EXPECT_EQ(r.state, "cancelled");
  ASSERT_EQ(r.networks.size(), 1u);  // a sweep list without networks
  EXPECT_EQ(r.networks[0].network, "");
  EXPECT_EQ(r.networks[0].addresses, 2u);
  EXPECT_EQ(r.networks[0].probed, 0u);
  EXPECT_TRUE(explainScan(r).summary.front().starts_with("The scan was cancelled"));
}

// Keeps the counts consistent: whatever is not an appliance is silent, so the default of 2 leaves
// 251 and the sum stays 253.
NetworkReport lan(std::size_t appliances = 2) {
  return NetworkReport{.interface = "eth0",
                       .network = "10.84.0.0/24",
                       .swept = "10.84.0.0/24",
                       .narrowed = false,
                       .multicast = true,
                       .addresses = 253,
                       .probed = 253,
                       .appliances = appliances,
                       .others = 0,
                       .refused = 0,
                       .silent = 253 - appliances};
}

// Builds a report in the state "done"; a case that needs unanswered or sweepOnly fills them in
// afterwards.
ScanReport done(std::vector<NetworkReport> networks, std::vector<std::string> announced = {}) {
  return ScanReport{.state = "done",
                    .networks = std::move(networks),
                    .announced = std::move(announced),
                    .unanswered = {},
                    .sweepOnly = {}};
}

// Each case starts from a sound report and changes only what should trigger its cause. The last
// ones cover the ends of the range: nothing found, nothing wrong, and no scan at all, which gives
// no causes.
TEST(ExplainScan, NamesTheLikelyCauseOfAMissingAppliance) {
  auto otherSubnet = done({lan()}, {"10.84.0.21", "10.84.1.23"});
  otherSubnet.unanswered = {{"10.84.1.23", ProbeOutcome::silent}};
  auto apiSilent = done({lan()}, {"10.84.0.21", "10.84.0.23"});
  apiSilent.unanswered = {{"10.84.0.23", ProbeOutcome::silent}};
  // Differs from the silent case only in the outcome, so the change of wording must come from the
  // outcome.
  auto apiRefused = apiSilent;
  apiRefused.unanswered = {{"10.84.0.23", ProbeOutcome::refused}};
  auto multicastOff = done({lan()}, {"10.84.0.21"});
  multicastOff.sweepOnly = {{"10.84.0.22", "SN-0002"}};
  auto narrowed = done({lan()});
  narrowed.networks[0].network = "10.84.0.0/16";
  narrowed.networks[0].swept = "10.84.0.0/22";
  narrowed.networks[0].narrowed = true;
  auto noMulticast = done({lan()});
  noMulticast.networks[0].multicast = false;
  auto refusing = done({lan()});
  refusing.networks[0].refused = 1;
  // Moves one address from silent to refused, 251 to 250, so that the counts still add up to 253.
  refusing.networks[0].silent -= 1;

  struct Case {
    const char* name;
    ScanReport report;
    std::vector<std::string> causes;  // the start of each cause, in order
  } cases[] = {
      {"another subnet",
       otherSubnet,
       {"Another subnet: the appliance at 10.84.1.23 announced itself by multicast DNS, but that address is outside "
        "this PC's networks (10.84.0.0/24)"}},
      {"device API silent",
       apiSilent,
       {"Device API not answering: the appliance at 10.84.0.23 announced itself by multicast DNS, but its device "
        "API (port 12200) did not answer in time."}},
      {"device API refusing",
       apiRefused,
       {"Device API not answering: the appliance at 10.84.0.23 announced itself by multicast DNS, but its device "
        "API (port 12200) refused the connection."}},
      {"multicast off on an appliance",
       multicastOff,
       {"Multicast blocked: 1 appliance answered the sweep but not multicast DNS (SN-0002 at 10.84.0.22)."}},
      {"multicast unusable on the PC", noMulticast, {"Multicast blocked: multicast DNS could not be used on eth0"}},
      {"sweep narrowed",
       narrowed,
       {"Sweep narrowed: the network 10.84.0.0/16 on eth0 is too large to sweep whole, so only 10.84.0.0/22"}},
      {"a host without a device API", refusing, {"On 10.84.0.0/24, 1 device refused the connection to port 12200"}},
      {"nothing found", done({lan(0)}), {"No appliance answered."}},
      {"all well", done({lan()}, {"10.84.0.21", "10.84.0.22"}), {"Nothing points to a missing appliance"}},
      {"no scan yet", ScanReport{}, {}},
  };
  for (const auto& c : cases) {
    const auto causes = explainScan(c.report).causes;
    // Compares the number first, so an unexpected extra cause fails too and the loop below cannot
    // index past either list.
    ASSERT_EQ(causes.size(), c.causes.size()) << c.name << ": " << (causes.empty() ? "" : causes.front());
    for (std::size_t i = 0; i < causes.size(); ++i)
      EXPECT_TRUE(causes[i].starts_with(c.causes[i])) << c.name << ": " << causes[i];
  }
}

// The second network keeps lan()'s 2 appliances and 251 silent while probed is set to 1000. The
// expected text repeats these numbers, which shows that the summary prints the fields as given and
// does not recompute them.
TEST(ExplainScan, SummarisesEachNetworkAndTheBrowse) {
  auto narrowed = lan();
  narrowed.network = "10.84.0.0/16";
  narrowed.swept = "10.84.0.0/22";
  narrowed.narrowed = true;
  narrowed.addresses = 1021;
  narrowed.probed = 1000;
  narrowed.multicast = false;
  const auto summary = explainScan(done({lan(1), narrowed}, {"10.84.0.21"})).summary;
  EXPECT_EQ(summary, (std::vector<std::string>{
                         "10.84.0.0/24 on eth0: 253 of 253 addresses probed: 1 appliance, 0 something else, 0 "
                         "refused, 252 did not answer in time; multicast DNS usable.",
                         "10.84.0.0/16 on eth0 (only 10.84.0.0/22 swept): 1000 of 1021 addresses probed: 2 "
                         "appliances, 0 something else, 0 refused, 251 did not answer in time; multicast DNS not "
                         "usable.",
                         "Multicast DNS: 1 address announced (10.84.0.21).",
                     }));
  EXPECT_EQ(explainScan(ScanReport{}).summary, std::vector<std::string>{"No scan has run yet."});
}

TEST(ScanReport, CarriesItsPlainWordsInItsJson) {
  auto r = done({lan()}, {"10.84.0.21"});
  r.unanswered = {{"10.84.0.21", ProbeOutcome::refused}};
  // The conversion finds to_json through the report's namespace, and to_json adds the explanation.
  const base::Json j = r;
  EXPECT_EQ(j["state"], "done");
  EXPECT_EQ(j["networks"][0]["silent"], 251);
  EXPECT_EQ(j["unanswered"][0]["outcome"], "refused");
  // One line for the network and one for multicast DNS.
  EXPECT_EQ(j["summary"].size(), 2u);
  // The single cause comes from the refused announcement; nothing else in the report points to a
  // problem.
  EXPECT_EQ(j["causes"].size(), 1u);
}

}  // namespace
}  // namespace fixdesk::netscan
