/*
 * Runs whole operations through App against scripted fakes and checks the events and the final
 * state. The fixture replaces dialling, status reads, reachability and scanning, so a test sets a
 * script, starts a recover or reboot and waits for op:done. That wait is needed because the
 * watcher runs in the background and a successful start returns before the outcome is known.
 * Timings are shrunk to milliseconds; tests that need an operation to stay live raise them to
 * seconds.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "app/fakes_test_util.h"

namespace fixdesk::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeConn;
using testing::FakeScanner;
using testing::RecordingEmit;
using Status = std::pair<vftool::RecoveryStatus, vftool::HealthCheckStatus>;

// The recovery agent accepts by echoing the request body, the one word after -d.
ssh::CommandOutput echoBody(const std::string& command) {
  // From "-d 'abc' http" the answer is "abc" and a newline. The reboot command has neither marker:
  // npos + 4 wraps to 3 and the rest of the command comes back, which is enough because
  // StartReboot checks success and not the text.
  const auto from = command.find("-d '") + 4;
  return {.output = command.substr(from, command.find("' http") - from) + "\n", .err = std::nullopt};
}

base::Result<Status> unreachable() {
  return base::fail(base::Error::wrap("%w: connection refused", vftool::ErrDeviceUnreachable));
}
// error is the recovery's own failure inside a status that was read successfully; in unreachable()
// the read itself fails.
base::Result<Status> running(bool inProgress, std::vector<vftool::RecoveryStep> steps = {}, std::string error = "") {
  Status s;
  s.first.InProgress = inProgress;
  s.first.Steps = std::move(steps);
  s.first.Error = std::move(error);
  return s;
}
const vftool::RecoveryStep kDone{.Name = "install", .Completed = true, .Error = ""};
const vftool::RecoveryStep kPending{.Name = "install", .Completed = false, .Error = ""};

// An App whose device SN1 at 10.0.0.5 answers through scripted fakes, with timings in milliseconds.
struct Operations : ::testing::Test {
  Operations() {
    a = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
    a->emit = events.func();
    // The 400 ms return wait leaves room for at most about 80 probes 5 ms apart, and the 30 ms
    // grace for about 6 polls.
    a->timing = opTiming{.poll = 5ms, .grace = 30ms, .missBudget = 3, .returnWait = 400ms, .returnProbe = 5ms};
    // busyURL is read at call time, so a test can point the busy check at its own server after the
    // fixture is built.
    a->vftool->deviceURL = [this](const std::string&, const std::string& path) { return busyURL + path; };
    a->readVersion = [](const std::string&) -> base::Result<double> { return 3.0; };
    a->dial = [](const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
      auto c = std::make_shared<FakeConn>(address);
      c->answer = echoBody;
      return std::shared_ptr<ssh::Connector>(c);
    };
    auto fake = std::make_shared<FakeScanner>();
    scanner = fake.get();
    a->scanner = fake;
    a->readStatus = [this](const std::string&) {
      std::lock_guard lock(mu);
      // The last entry is not popped and so repeats: {running(true), unreachable()} answers once
      // and then stays unreachable. The queue must not be empty, because front() needs an element.
      auto r = script.front();
      if (script.size() > 1) script.pop_front();
      return r;
    };
    a->reachable = [this](const std::string&) {
      std::lock_guard lock(mu);
      // Played back like the status script: {true, false, false, true} is up, down twice, then up
      // for good.
      bool r = up.front();
      if (up.size() > 1) up.pop_front();
      return r;
    };
    a->registry->Upsert(device::Device{.Serial = "SN1", .Addresses = {"10.0.0.5"}, .MACs = {"02:00:00:00:00:01"}});
  }
  void setScript(std::deque<base::Result<Status>> s) {
    std::lock_guard lock(mu);
    script = std::move(s);
  }
  void setUp(std::deque<bool> u) {
    std::lock_guard lock(mu);
    up = std::move(u);
  }
  base::Json done() { return events.waitFor("op:done"); }

  RecordingEmit events;
  FakeScanner* scanner = nullptr;
  std::string busyURL = "http://127.0.0.1:1";  // nothing listens: not busy
  std::mutex mu;
  std::deque<base::Result<Status>> script{running(false)};  // guarded by mu
  std::deque<bool> up{true};                                // guarded by mu
  std::unique_ptr<App> a;                                   // last: its background tasks use everything above
};

TEST_F(Operations, RecoveryWithoutResetSettlesAfterTheGraceAndSucceeds) {
  setScript({running(true, {kPending}), running(false, {kDone})});
  const auto start = base::Clock::now();
  ASSERT_TRUE(a->StartRecover("SN1", "master", false));
  auto state = done();
  EXPECT_GE(base::Clock::now() - start, 30ms);
  EXPECT_EQ(state["outcome"], "succeeded");
  EXPECT_EQ(state["phase"], "finished");
  EXPECT_EQ(state["reason"], "");
  EXPECT_EQ(state["recovery"]["steps"][0]["completed"], true);
  // StartRecover sends one progress event itself, so a second one shows that the watcher reported
  // too.
  EXPECT_GE(events.count("op:progress"), 2u);
  EXPECT_EQ(a->OperationState("SN1").Outcome, "succeeded");
}

// The rows share one App and device, which works because a finished operation no longer blocks the
// next start. The same unreachable error has two expected reasons: one if no status was ever read,
// another if there was contact before.
TEST_F(Operations, PollingEndings) {
  struct Case {
    std::string name;
    std::deque<base::Result<Status>> script;
    std::string outcome, reason;
  } cases[] = {
      {"recovery error", {running(false, {kDone}, "disk full")}, "failed", "disk full"},
      {"never answered", {unreachable()}, "failed", "device never responded after the command was accepted"},
      {"lost contact", {running(true), unreachable()}, "failed", "lost contact with the device"},
      {"other error",
       {running(true), base::fail(base::Error("device returned status 503"))},
       "failed",
       "device returned status 503"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    setScript(c.script);
    ASSERT_TRUE(a->StartRecover("SN1", "master", false));
    auto state = events.waitFor("op:done");
    EXPECT_EQ(state["outcome"], c.outcome);
    EXPECT_EQ(state["reason"], c.reason);
  }
}

TEST_F(Operations, FactoryResetRebootsAndReturnsAtANewAddress) {
  // Contact is lost right after the step is seen completed, and the scanner then finds the same
  // serial at another address. The move must show in the operation's state, in the registry and in
  // a device:updated event.
  setScript({running(true, {kPending}), running(true, {kDone}), unreachable()});
  {
    std::lock_guard lock(scanner->mu);
    scanner->found = {device::Device{.Serial = "SN1", .Addresses = {"10.0.0.122"}}};
  }
  ASSERT_TRUE(a->StartRecover("SN1", "master", true));
  auto state = done();
  EXPECT_EQ(state["outcome"], "succeeded");
  EXPECT_EQ(state["address"], "10.0.0.122");
  EXPECT_EQ(state["addressMoved"], true);
  EXPECT_EQ(a->registry->Get("SN1").first.Addresses, std::vector<std::string>{"10.0.0.122"});
  EXPECT_EQ(events.waitFor("device:updated")["addresses"][0], "10.0.0.122");
  auto names = events.names();
  EXPECT_NE(std::find(names.begin(), names.end(), "op:progress"), names.end());
}

// The steps last seen before contact was lost make the difference: once the device is back, a
// completed step means success and a pending one failure. A device that stays away ends
// unverified, not failed.
TEST_F(Operations, FactoryResetReturnEndings) {
  struct Case {
    std::string name;
    std::vector<vftool::RecoveryStep> steps;
    bool found;
    std::string outcome, reason;
  } cases[] = {
      {"same address, steps done", {kDone}, true, "succeeded", ""},
      {"back too early", {kPending}, true, "failed", "the device came back before the recovery finished its steps"},
      {"never back", {kDone}, false, "unverified", "the device did not come back within "},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    setScript({running(true, c.steps), unreachable()});
    {
      std::lock_guard lock(scanner->mu);
      // Removes the device found in the previous row; otherwise the "never back" row would find
      // it.
      scanner->found.clear();
      if (c.found) scanner->found = {device::Device{.Serial = "SN1", .Addresses = {"10.0.0.5"}}};
    }
    ASSERT_TRUE(a->StartRecover("SN1", "master", true));
    auto state = events.waitFor("op:done");
    EXPECT_EQ(state["outcome"], c.outcome);
    // Compared as a prefix because the "never back" reason goes on after "within ".
    EXPECT_TRUE(std::string(state["reason"]).starts_with(c.reason)) << state["reason"];
    EXPECT_EQ(state["addressMoved"], false);
  }
}

// A device never seen down still ends succeeded, as a quick reboot can fall between two probes.
// One that never answers ends unverified.
TEST_F(Operations, RebootEndings) {
  struct Case {
    std::string name;
    std::deque<bool> up;
    std::string outcome;
  } cases[] = {
      {"down then up", {true, false, false, true}, "succeeded"},
      {"too fast to see down, answers at the end", {true}, "succeeded"},
      {"never back", {false}, "unverified"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    setUp(c.up);
    ASSERT_TRUE(a->StartReboot("SN1"));
    EXPECT_EQ(a->OperationState("SN1").Phase, "rebooting");
    EXPECT_EQ(events.waitFor("op:done")["outcome"], c.outcome);
  }
}

TEST_F(Operations, TheStateTellsWhenTheOperationBeganAndUntilWhenTheReturnIsAwaited) {
  setUp({false});
  const auto before = wallClockMs();
  ASSERT_TRUE(a->StartReboot("SN1"));
  const auto done = events.waitFor("op:done");
  const auto after = wallClockMs();
  EXPECT_GE(done["startedAt"].get<std::int64_t>(), before);
  EXPECT_LE(done["startedAt"].get<std::int64_t>(), after);
  // The wait (400 ms here) starts once the reboot command is out.
  const auto until = done["waitUntil"].get<std::int64_t>();
  // If startedAt is 1000, the wait begins at 1000 or later, so waitUntil is at least 1400. It also
  // begins before the done event, which bounds it by after + 400.
  EXPECT_GE(until, done["startedAt"].get<std::int64_t>() + 400);
  EXPECT_LE(until, after + 400);
}

TEST_F(Operations, StopWaitingAndCancel) {
  // Long enough that the wait does not run out by itself, so the endings below come from the
  // requests.
  a->timing.returnWait = 10s;
  setUp({false});
  ASSERT_TRUE(a->StartReboot("SN1"));
  a->StopWaiting("SN1");
  // By now the signal has fired or the operation is finished; either way the second request
  // changes nothing.
  a->StopWaiting("SN1");
  auto state = done();
  EXPECT_EQ(state["outcome"], "unverified");
  EXPECT_EQ(state["reason"], "stopped waiting for the device to come back");

  events.clear();
  ASSERT_TRUE(a->StartReboot("SN1"));
  a->CancelOperation("SN1");
  state = events.waitFor("op:done");
  EXPECT_EQ(state["outcome"], "cancelled");
  EXPECT_EQ(state["reason"], "cancelled");
}

// The command line's Ctrl+C may come before the operation exists or before its request went out:
// the operation ends cancelled and nothing is sent to the device.
TEST_F(Operations, ACancelBeforeTheRequestWentOutKeepsItFromGoingOut) {
  std::vector<std::shared_ptr<FakeConn>> conns;
  a->dial = [&](const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
    // Kept so that the test can read afterwards which commands were sent on the connections.
    conns.push_back(std::make_shared<FakeConn>(address));
    conns.back()->answer = echoBody;
    return std::shared_ptr<ssh::Connector>(conns.back());
  };
  for (const bool recover : {true, false}) {
    events.clear();
    auto [ctx, cancel] = base::withCancel(base::Context::background());
    // The operation's context derives from this one, so it is done from the beginning. The
    // operation is still admitted and then ended by connForStart, hence both a returned error and
    // a done event.
    cancel();
    auto r = recover ? a->StartRecover(ctx, "SN1", "master", true) : a->StartReboot(ctx, "SN1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "cancelled");
    EXPECT_EQ(events.waitFor("op:done")["outcome"], "cancelled");
  }
  // Without this check the loop below would also pass on an empty list.
  ASSERT_FALSE(conns.empty());
  for (const auto& c : conns) EXPECT_TRUE(c->commands.empty());
}

// A search for the returning device may take its whole window; "Stop waiting" ends it at once.
TEST_F(Operations, StopWaitingEndsADeviceSearchAtOnce) {
  // Far above the 5 s limit below, so an ending within that limit cannot come from the window
  // running out.
  a->timing.returnWait = 30s;
  setScript({running(true, {kDone}), unreachable()});
  scanner->searchUntilCancelled = true;
  ASSERT_TRUE(a->StartRecover("SN1", "master", true));
  // Makes sure the search is under way before StopWaiting is called; the 10 s timeout keeps the
  // test from hanging if it never begins.
  ASSERT_TRUE(scanner->searching.wait(base::withTimeout(base::Context::background(), 10s).first));
  const auto start = base::Clock::now();
  a->StopWaiting("SN1");
  auto state = done();
  EXPECT_LT(base::Clock::now() - start, 5s);
  EXPECT_EQ(state["outcome"], "unverified");
  EXPECT_EQ(state["reason"], "stopped waiting for the device to come back");
}

// The script reports a recovery in progress for good, so StopWaiting meets a phase other than
// "rebooting" and does not fire the signal. The later cancel confirms it: the outcome is
// "cancelled", not "unverified".
TEST_F(Operations, StopWaitingOutsideRebootingDoesNothing) {
  setScript({running(true)});
  a->timing.grace = 10s;
  ASSERT_TRUE(a->StartRecover("SN1", "master", false));
  a->StopWaiting("SN1");
  EXPECT_EQ(a->OperationState("SN1").Phase == "finished", false);
  a->CancelOperation("SN1");
  EXPECT_EQ(done()["outcome"], "cancelled");
}

// The server reports no recovery but a running health check, so one of the two is enough to refuse
// a start.
TEST_F(Operations, AdmissionRefusals) {
  httplib::Server api;
  api.Get("/recovery/status", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"in_progress":false})", "application/json");
  });
  api.Get("/health-check/status", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"in_progress":true})", "application/json");
  });
  const int port = api.bind_to_any_port("127.0.0.1");
  std::jthread loop([&] { api.listen_after_bind(); });
  while (!api.is_running()) std::this_thread::yield();
  busyURL = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(a->StartRecover("SN1", "master", false).error().message(),
            "device is busy \u2014 a recovery or health check is already running on it");
  EXPECT_EQ(a->StartReboot("nope").error().message(), "unknown device");
  // A refusal comes before an operation is stored, so the state is the default one with just the
  // key filled in.
  EXPECT_EQ(a->OperationState("SN1").Phase, "");
  EXPECT_EQ(a->OperationState("SN1").Key, "SN1");
  EXPECT_EQ(events.count("op:done"), 0u);
  // Makes listen_after_bind return; the jthread joins at the end of the scope and would otherwise
  // wait forever.
  api.stop();
}

// The recovery stays in progress, so the winner is still live when the other start is checked.
// Depending on timing, the loser is refused by the early check or by the one under the lock; both
// give the same message.
TEST_F(Operations, TwoSimultaneousStartsAdmitExactlyOne) {
  a->timing.grace = 10s;
  setScript({running(true)});
  std::atomic<int> admitted = 0, refused = 0;
  {
    // The jthreads join when this block ends, so both counters are final before they are compared.
    std::vector<std::jthread> starters;
    for (int i = 0; i < 2; ++i) {
      starters.emplace_back([&] {
        auto r = a->StartRecover("SN1", "master", false);
        if (r) {
          ++admitted;
        } else if (r.error().message() == "an operation is already running on this device") {
          ++refused;
        }
      });
    }
  }
  EXPECT_EQ(admitted, 1);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(a->liveOperationKeys(), std::vector<std::string>{"SN1"});
}

// The reply is not an echo of the request, so Recover fails after the operation was admitted. The
// caller and the done event must carry the same text, and the event must come once.
TEST_F(Operations, ARefusedRecoveryEndsFailedWithOneDoneEvent) {
  a->dial = [](const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
    auto c = std::make_shared<FakeConn>(address);
    c->reply.output = R"({"error":"busy"})";
    return std::shared_ptr<ssh::Connector>(c);
  };
  auto r = a->StartRecover("SN1", "master", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), R"(unexpected recovery response: {"error":"busy"})");
  auto state = done();
  EXPECT_EQ(state["outcome"], "failed");
  EXPECT_EQ(state["reason"], r.error().message());
  EXPECT_EQ(events.count("op:done"), 1u);
}

}  // namespace
}  // namespace fixdesk::app
