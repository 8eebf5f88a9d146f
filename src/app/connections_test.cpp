/*
 * Checks how App opens, shares, replaces and drops the one connection it stores per device, and
 * what it does with host keys. The fixture swaps the dialler, the version read and the event sink
 * for fakes; tests steer them by refusing addresses or marking an opened connection dead, then
 * look at what was dialled, closed and emitted. A successful Connect also starts a version read in
 * the background, so tests that count events or kill a connection first wait for both of its
 * events. The two race tests hold one caller inside its dial while another finishes.
 */
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <set>

#include "app/fakes_test_util.h"

namespace fixdesk::app {
namespace {

using testing::FakeConn;
using testing::RecordingEmit;

struct Connections : ::testing::Test {
  Connections() {
    a = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
    a->emit = events.func();
    a->readVersion = [](const std::string&) -> base::Result<double> { return 3.0; };
    a->dial = [this](const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
      // Runs before mu is taken: a dial held here must not keep other threads from dialling.
      if (beforeDial) beforeDial();
      std::lock_guard lock(mu);
      dialled.push_back(address);
      // A refused address is listed in dialled but adds nothing to opened, so opened[n] is the
      // n-th successful dial, counted from 0.
      if (refuse.contains(address)) return base::fail("refused " + address);
      auto c = std::make_shared<FakeConn>(address);
      opened.push_back(c);
      return std::shared_ptr<ssh::Connector>(c);
    };
    a->registry->Upsert(device::Device{.Serial = "SN1", .Addresses = {"A", "B"}});
  }
  RecordingEmit events;
  // Guards refuse, dialled and opened, since dials may run on several threads at once.
  std::mutex mu;
  std::set<std::string> refuse;
  std::vector<std::string> dialled;
  std::vector<std::shared_ptr<FakeConn>> opened;
  std::function<void()> beforeDial;
  std::unique_ptr<App> a;  // last: its background tasks use everything above
};

TEST_F(Connections, ConnectTriesAddressesInOrderAndPromotesTheOneThatAnswered) {
  refuse = {"A"};
  ASSERT_TRUE(a->Connect("SN1"));
  EXPECT_EQ(dialled, (std::vector<std::string>{"A", "B"}));
  auto [d, found] = a->registry->Get("SN1");
  // B answered, so it moved to the front and the next dial starts there.
  EXPECT_EQ(d.Addresses, (std::vector<std::string>{"B", "A"}));
  EXPECT_TRUE(d.Connected);
  EXPECT_EQ(events.waitFor("device:updated")["connected"], true);
}

TEST_F(Connections, ConnectFailuresGiveTheFirstErrorOrTheExactText) {
  refuse = {"A", "B"};
  // B failed last, but dialAny keeps the first error.
  EXPECT_EQ(a->Connect("SN1").error().message(), "refused A");
  EXPECT_EQ(a->Connect("nope").error().message(), "unknown device \"nope\"");
  a->registry->Upsert(device::Device{.Serial = "SN2"});
  EXPECT_EQ(a->Connect("SN2").error().message(), "device \"SN2\" has no address");
  EXPECT_FALSE(a->registry->Get("SN1").first.Connected);
  EXPECT_EQ(events.count("device:updated"), 0u);
}

TEST_F(Connections, ASecondConnectClosesTheFirstConnection) {
  ASSERT_TRUE(a->Connect("SN1"));
  ASSERT_TRUE(a->Connect("SN1"));
  ASSERT_EQ(opened.size(), 2u);
  // Connect does not ask whether the stored connection still answers: it dials anew and closes the
  // one it replaces.
  EXPECT_TRUE(opened[0]->closed);
  EXPECT_FALSE(opened[1]->closed);
}

TEST_F(Connections, ConnForNeverDialsButEnsureConnDoes) {
  EXPECT_EQ(a->connFor("SN1").error().message(), "device is not connected");
  EXPECT_TRUE(dialled.empty());
  ASSERT_TRUE(a->ensureConn("SN1"));
  EXPECT_EQ(dialled.size(), 1u);
  EXPECT_TRUE(a->registry->Get("SN1").first.Connected);
  EXPECT_EQ(events.count("device:updated"), 0u);  // the silent path
}

TEST_F(Connections, ADeadConnectionIsReplacedSilentlyOrDropped) {
  ASSERT_TRUE(a->Connect("SN1"));
  ASSERT_TRUE(events.waitCount("device:updated", 2));  // connected, then its version read
  opened[0]->alive = false;
  // The dead connection is closed and A dialled again, giving opened[1]. This path sets the
  // connected flag without an event, so the count stays at 2.
  auto again = a->connFor("SN1");
  ASSERT_TRUE(again);
  EXPECT_TRUE(opened[0]->closed);
  EXPECT_EQ(again->get(), opened[1].get());
  EXPECT_EQ(events.count("device:updated"), 2u);

  opened[1]->alive = false;
  refuse = {"A", "B"};
  // Now no address answers: the entry is erased and the device marked disconnected, which emits
  // the third event. The next call finds nothing stored and fails without dialling, hence its
  // different message.
  EXPECT_EQ(a->connFor("SN1").error().message(), "refused A");
  EXPECT_FALSE(a->registry->Get("SN1").first.Connected);
  EXPECT_EQ(events.count("device:updated"), 3u);
  EXPECT_EQ(a->connFor("SN1").error().message(), "device is not connected");
}

// A refresh and an operation that find the same dead connection both redial; the one that stores
// second must not close the connection the first is already running a command on.
TEST_F(Connections, TwoRedialsOfTheSameDeadConnectionShareTheFirstStored) {
  ASSERT_TRUE(a->Connect("SN1"));
  ASSERT_TRUE(events.waitCount("device:updated", 2));
  opened[0]->alive = false;
  std::promise<void> lateDialling, secondStored;
  std::atomic<bool> firstDial = true;
  beforeDial = [&, stored = secondStored.get_future().share()] {
    // Only the first dial, the late caller's, is held; later ones pass straight through.
    if (!firstDial.exchange(false)) return;
    lateDialling.set_value();
    stored.wait();
  };
  auto late = std::async(std::launch::async, [&] { return a->connFor("SN1"); });
  // By now the late caller has already seen opened[0] as the stored connection, which is what
  // makes both callers redial.
  lateDialling.get_future().wait();
  auto early = a->ensureConn("SN1");
  // The early caller has stored opened[1]. The late one now opens opened[2], finds a slot that is
  // no longer the opened[0] it saw, closes its own and returns opened[1].
  secondStored.set_value();
  auto lateConn = late.get();
  ASSERT_TRUE(early);
  ASSERT_TRUE(lateConn);
  EXPECT_EQ(lateConn->get(), early->get());
  EXPECT_FALSE(static_cast<FakeConn*>(early->get())->closed);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_TRUE(opened[2]->closed);  // the late caller's own, never stored
}

// A version read finds the connection dead and redials an address the appliance has left, while the
// user connects it at its new one: the failed redial must not forget the user's connection.
TEST_F(Connections, AFailedRedialKeepsAConnectionStoredMeanwhile) {
  ASSERT_TRUE(a->Connect("SN1"));
  ASSERT_TRUE(events.waitCount("device:updated", 2));
  opened[0]->alive = false;
  std::promise<void> redialling, connected;
  std::atomic<bool> firstDial = true;
  beforeDial = [&, done = connected.get_future().share()] {
    if (!firstDial.exchange(false)) return;
    redialling.set_value();
    done.wait();
  };
  auto redial = std::async(std::launch::async, [&] { return a->connFor("SN1"); });
  redialling.get_future().wait();
  // This is the second dial, so it is not held: it stores opened[1] while the redial still waits.
  ASSERT_TRUE(a->Connect("SN1"));
  {
    // Set only after Connect has dialled, so that just the held redial is refused, at A and then
    // at B.
    std::lock_guard lock(mu);
    refuse = {"A", "B"};
  }
  connected.set_value();
  EXPECT_EQ(redial.get().error().message(), "refused A");
  // The redial failed having seen opened[0], but dropConn found opened[1] in the slot and left it
  // and the connected flag alone.
  auto kept = a->connFor("SN1");
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(kept->get(), opened[1].get());
  EXPECT_TRUE(a->registry->Get("SN1").first.Connected);
}

TEST_F(Connections, LiveSessionsNeedALiveConnector) {
  ASSERT_TRUE(a->Connect("SN1"));
  // FakeConn is not a LiveConnector, so the cast in liveConnFor fails although the connection
  // itself is fine.
  EXPECT_EQ(a->liveConnFor("SN1").error().message(), "connection does not support live sessions");
  EXPECT_EQ(a->ipFor("SN1").value(), "A");
  EXPECT_EQ(a->ipFor("x").error().message(), "unknown device");
}

TEST_F(Connections, DropConnOfAForgottenKeyEmitsNothing) {
  a->dropConn("gone", nullptr);
  EXPECT_EQ(events.count("device:updated"), 0u);
}

TEST_F(Connections, ForgetHostKeyForgetsEveryAddressOfTheDevice) {
  std::vector<std::string> forgotten;
  a->forgetHostKeys = [&](const std::vector<std::string>& addresses) -> base::Result<void> {
    forgotten = addresses;
    return {};
  };
  ASSERT_TRUE(a->ForgetHostKey("SN1"));
  EXPECT_EQ(forgotten, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(a->ForgetHostKey("x").error().message(), "unknown device \"x\"");
}

TEST_F(Connections, HostKeyChangeGivesTheFirstChangedAddressPassingOverUnreachableOnes) {
  using Change = std::optional<ssh::HostKeyChange>;
  const ssh::HostKeyChange atB{"B:22", "SHA256:old", "SHA256:new"};
  struct Case {
    const char* name;
    std::map<std::string, base::Result<Change>> answers;
    base::Result<Change> want;
  };
  // A change at any address wins over an earlier error. One address checked and unchanged is
  // enough for "no change"; an error comes back only if none could be checked, and then it is A's,
  // the first.
  const std::vector<Case> cases = {
      {"second changed", {{"A", base::fail("refused A")}, {"B", atB}}, atB},
      {"none changed", {{"A", Change{}}, {"B", Change{}}}, Change{}},
      {"one unreachable, one unchanged", {{"A", base::fail("refused A")}, {"B", Change{}}}, Change{}},
      {"none reachable", {{"A", base::fail("refused A")}, {"B", base::fail("refused B")}}, base::fail("refused A")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a->checkHostKey = [&](const std::string& address) { return c.answers.at(address); };
    auto got = a->HostKeyChange("SN1");
    // This compares success with failure only: "no change" is a success holding an empty optional,
    // told apart from a change by the comparison below.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got)
      EXPECT_EQ(*got, *c.want);
    else
      EXPECT_EQ(got.error().message(), c.want.error().message());
  }
  EXPECT_EQ(a->HostKeyChange("x").error().message(), "unknown device \"x\"");
}

}  // namespace
}  // namespace fixdesk::app
