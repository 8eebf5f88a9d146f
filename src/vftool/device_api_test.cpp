/*
 * Runs the device API reads against local HTTP servers and checks both halves of what they return,
 * the record and the result. FakeDevice serves canned replies by path and lists the paths
 * requested, while a raw httplib server supplies a body that breaks off midway. The client under
 * test has its address rule replaced, so that requests go to whatever port the local server was
 * given.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <thread>

#include "netscan/fake_device_test_util.h"
#include "vftool/client.h"

namespace fixdesk::vftool {
namespace {

using namespace std::chrono_literals;
using netscan::testing::FakeDevice;
using netscan::testing::ok;
using netscan::testing::status;

constexpr const char* kIdle = R"({"in_progress":false})";
constexpr const char* kRunning = R"({"in_progress":true})";

// A client whose device API addresses are "127.0.0.1:port" texts.
Client localClient() {
  Client c;
  // The default rule appends a fixed port, but a fake device's address already contains its own,
  // so here address and path are simply joined.
  c.deviceURL = [](const std::string& address, const std::string& path) { return "http://" + address + path; };
  return c;
}

// An address where nothing listens any more.
std::string goneAddress() {
  // The temporary device is destroyed at the end of this statement, after its address has been
  // copied into the return value.
  return FakeDevice().address();
}

TEST(DeviceAPI, DefaultAddressRuleAndTimeLimit) {
  Client c;
  EXPECT_EQ(c.deviceURL("192.168.1.20", "/recovery/status"), "http://192.168.1.20:12200/recovery/status");
  EXPECT_EQ(c.http.timeout, base::Duration(3s));
}

// The steps are named c, a, b so that any sorting would show. A step without "completed" reads as
// false, and a null finished_at counts as missing.
TEST(DeviceAPI, RecoveryStatusKeepsStepOrderAndLeavesMissingTimesOut) {
  FakeDevice dev;
  dev.set("/recovery/status",
          ok(R"({"branch":"master","in_progress":true,"steps":[{"name":"c","completed":true},{"name":"a"},)"
             R"({"name":"b","error":"x"}],"finished_at":null})"));
  // Despite its name, err is a result that is true on success, so ASSERT_TRUE(err) means the read
  // worked.
  auto [rec, err] = localClient().RecoveryStatusFor(dev.address());
  ASSERT_TRUE(err) << err.error().message();
  EXPECT_EQ(rec.Steps, (std::vector<RecoveryStep>{{"c", true, ""}, {"a", false, ""}, {"b", false, "x"}}));
  EXPECT_EQ(rec.StartedAt, std::nullopt);
  // Converting back to JSON must leave the unset times out altogether instead of writing them as
  // null.
  const base::Json page = rec;
  EXPECT_FALSE(page.contains("started_at"));
  EXPECT_FALSE(page.contains("finished_at"));
  EXPECT_EQ(dev.requests(), std::vector<std::string>{"/recovery/status"});
}

TEST(DeviceAPI, HealthCheckStatusDecodesPoints) {
  FakeDevice dev;
  // The time has a fraction and an offset, and it must come back as the same text, not normalised
  // to UTC. The point lacks "in_progress", which therefore stays false.
  dev.set("/health-check/status", ok(R"({"points":[{"name":"disk","finished":true,"OK":true}],"in_progress":false,)"
                                     R"("started_at":"2024-05-01T08:00:00.5+01:00"})"));
  auto [health, err] = localClient().HealthCheckStatusFor(dev.address());
  ASSERT_TRUE(err) << err.error().message();
  EXPECT_EQ(health, (HealthCheckStatus{std::vector<Point>{{"disk", false, true, true}}, false, "",
                                       "2024-05-01T08:00:00.5+01:00", std::nullopt}));
}

// In each case the device does answer, so no error may wrap ErrDeviceUnreachable. The 503 case
// sends a running status, yet the record stays at its defaults because the status code is checked
// before decoding. In the bad time case, branch and in_progress are read before started_at and so
// are kept.
TEST(DeviceAPI, ReadFailures) {
  struct Case {
    std::string name;
    netscan::testing::Reply reply;
    std::string wantPrefix;
    bool unreachable = false;
    RecoveryStatus wantRecord = {};
  } cases[] = {
      {"status", status(503, kRunning), "device returned status 503"},
      {"not json", ok("<html>"), "unparseable device response: invalid JSON at byte 0"},
      {"nested without end", ok(std::string(1'000'000, '[')), "unparseable device response: JSON nested deeper than 64 levels"},
      {"text for a boolean", ok(R"({"in_progress":"yes"})"), "unparseable device response: [json.exception.type_error"},
      {"bad time keeps what came before", ok(R"({"branch":"b","in_progress":true,"started_at":"soon"})"),
       "unparseable device response: [json.exception.type_error", false,
       RecoveryStatus{false, "b", true, std::nullopt, "", std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    FakeDevice dev;
    dev.set("/recovery/status", c.reply);
    auto [rec, err] = localClient().RecoveryStatusFor(dev.address());
    ASSERT_FALSE(err) << c.name;
    EXPECT_TRUE(err.error().message().starts_with(c.wantPrefix)) << c.name << ": " << err.error().message();
    EXPECT_FALSE(errorIs(err.error(), ErrDeviceUnreachable)) << c.name;
    // Decoding failures wrap the parser's error as their inner error; the status failure is built
    // from a plain message, so it is left out of this check.
    if (c.wantPrefix.starts_with("unparseable")) {
      EXPECT_NE(err.error().inner(), nullptr) << c.name;
    }
    EXPECT_EQ(rec, c.wantRecord) << c.name;
  }
}

TEST(DeviceAPI, NoAnswerWrapsDeviceUnreachable) {
  auto [rec, err] = localClient().HealthCheckStatusFor(goneAddress());
  ASSERT_FALSE(err);
  EXPECT_TRUE(errorIs(err.error(), ErrDeviceUnreachable));
  EXPECT_TRUE(err.error().message().starts_with("device unreachable: ")) << err.error().message();
}

TEST(DeviceAPI, CutOffBodyWrapsDeviceUnreachable) {
  httplib::Server server;
  server.Get("/recovery/status", [](const httplib::Request&, httplib::Response& res) {
    // The response announces 100 bytes, writes 8 and then returns false to abort. The client thus
    // receives good headers and a body that ends early.
    res.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write(R"({"in_pro)", 8);
      return false;
    });
  });
  // Binding before the thread starts makes the port known here without waiting for the loop.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::jthread loop([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  auto [rec, err] = localClient().RecoveryStatusFor("127.0.0.1:" + std::to_string(port));
  // This has to come before the assertions: a failed ASSERT returns from the test, and the
  // jthread's destructor would then wait for a loop that is still serving.
  server.stop();
  ASSERT_FALSE(err);
  EXPECT_TRUE(errorIs(err.error(), ErrDeviceUnreachable));
  EXPECT_TRUE(err.error().message().starts_with("device unreachable: reading response: ")) << err.error().message();
}

TEST(DeviceAPI, ReachableOnlyOnStatus200) {
  struct Case {
    std::optional<netscan::testing::Reply> reply;  // nullopt: nothing listens
    bool want;
  } cases[] = {
      {ok("{}"), true},
      {status(503), false},
      {status(404), false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    // A new device for each case keeps the request list down to the single path expected below.
    FakeDevice dev;
    if (c.reply) dev.set("/system/info", *c.reply);
    const std::string address = c.reply ? dev.address() : goneAddress();
    EXPECT_EQ(localClient().Reachable(address), c.want);
    if (c.reply) {
      EXPECT_EQ(dev.requests(), std::vector<std::string>{"/system/info"});
    }
  }
}

// Either activity alone makes the device busy, and a failed recovery read must not prevent the
// health check from being asked. In the last case in_progress is true but "steps" has the wrong
// type, so the read fails and its flag is ignored.
TEST(DeviceAPI, IsBusy) {
  struct Case {
    std::string name;
    netscan::testing::Reply recovery;
    netscan::testing::Reply health;
    bool want;
  } cases[] = {
      {"idle", ok(kIdle), ok(kIdle), false},
      {"recovering", ok(kRunning), ok(kIdle), true},
      {"only the health check", ok(kIdle), ok(kRunning), true},
      {"recovery read fails, health check runs", status(503), ok(kRunning), true},
      {"a failed read is not busy", ok(R"({"in_progress":true,"steps":7})"), status(500), false},
  };
  for (const auto& c : cases) {
    FakeDevice dev;
    dev.set("/recovery/status", c.recovery);
    dev.set("/health-check/status", c.health);
    EXPECT_EQ(localClient().IsBusy(dev.address()), c.want) << c.name;
  }
  // With nothing listening both reads fail, which counts as not busy.
  EXPECT_FALSE(localClient().IsBusy(goneAddress()));
}

}  // namespace
}  // namespace fixdesk::vftool
