/*
 * Tests the App's scanning, version reading and connecting, with a fake scanner, a fake dial and
 * recorded events in place of a network. The fixture gives each test a fresh App with these
 * already in place, and a test may replace them again for its own case. Scans run in the
 * background, so the tests wait for "scan:done" before they look at the registry or count events.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "app/fakes_test_util.h"

namespace fixdesk::app {
namespace {

using testing::FakeConn;
using testing::FakeScanner;
using testing::RecordingEmit;

struct Scan : ::testing::Test {
  Scan() {
    a = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
    a->emit = events.func();
    auto fake = std::make_shared<FakeScanner>();
    // The App shares ownership of the fake. This plain pointer is for setting its answers and is
    // valid while the App holds it.
    scanner = fake.get();
    a->scanner = fake;
    // Only SN1 has a version to read; any other key fails as an unconnected device would.
    a->readVersion = [this](const std::string& key) -> base::Result<double> {
      if (key == "SN1") return version.load();
      return base::fail("device is not connected");
    };
    a->dial = [](const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
      return std::shared_ptr<ssh::Connector>(std::make_shared<FakeConn>(address));
    };
  }
  RecordingEmit events;
  FakeScanner* scanner = nullptr;
  // Atomic because the App may read versions on its own threads.
  std::atomic<double> version = 2.0;
  std::unique_ptr<App> a;  // last: its background tasks use everything above
};

TEST_F(Scan, CountsKeysOnceKeepsConnectionsAndLiveOperations) {
  a->registry->Upsert(device::Device{.Serial = "SN1", .Addresses = {"10.0.0.1"}});
  // OLD has neither a connection nor a running operation, so the start of the scan drops it, and
  // the scan does not find it again.
  a->registry->Upsert(device::Device{.Serial = "OLD", .Addresses = {"10.0.0.9"}});
  ASSERT_TRUE(a->Connect("SN1"));
  // SN1 is found twice: three finds give three device-found events, but scan:done counts distinct
  // keys and carries 2.
  scanner->scanned = {device::Device{.Serial = "SN1", .Addresses = {"10.0.0.1"}},
                      device::Device{.Serial = "SN1", .Addresses = {"10.0.0.1"}},
                      device::Device{.Serial = "SN2", .Addresses = {"10.0.0.2"}}};
  a->StartScan();
  EXPECT_EQ(events.waitFor("scan:done"), 2);
  EXPECT_EQ(events.count("scan:device-found"), 3u);
  auto list = a->ListDevices();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Serial, "SN1");
  EXPECT_TRUE(list[0].Connected);
  EXPECT_EQ(list[1].Serial, "SN2");
}

TEST_F(Scan, AnEmptyScanAndACancelWithNothingRunning) {
  // No scan has stored a cancel function yet, so this call must do nothing.
  a->CancelScan();
  a->StartScan();
  EXPECT_EQ(events.waitFor("scan:done"), 0);
  auto names = events.names();
  // StartScan emits this event before it spawns the background task, so no other scan event can
  // come ahead of it.
  EXPECT_EQ(names.front(), "scan:started");
}

TEST_F(Scan, KeepsTheLatestScansReportFinishedBeforeScanDone) {
  // Before the first scan there is no recorder, and the App answers with a default report.
  EXPECT_EQ(a->ScanReport().state, "idle");
  a->StartScan();
  events.waitFor("scan:done");
  EXPECT_EQ(a->ScanReport().state, "done");
}

TEST_F(Scan, VersionsAreStoredAsShortestDecimalsOrAsTheError) {
  a->registry->Upsert(device::Device{.Serial = "SN1"});
  a->registry->Upsert(device::Device{.Serial = "SN2"});
  struct Case {
    double version;
    std::string text;
  } cases[] = {{2.0, "2"}, {1.75, "1.75"}};
  for (const auto& c : cases) {
    version = c.version;
    a->RefreshVersion("SN1");
    EXPECT_EQ(a->registry->Get("SN1").first.Version, c.text);
  }
  // Both reads fail. SN2 has a record that can keep the error; the unknown key has none.
  a->RefreshVersions({"SN2", "unknown"});
  EXPECT_EQ(a->registry->Get("SN2").first.VersionError, "device is not connected");
  // The three are SN1 at 2, SN1 at 1.75 and SN2's error.
  EXPECT_EQ(events.count("device:updated"), 3u);  // nothing for the unknown key
}

// The page may name every device at once: the reads run on a few threads, each key read once.
TEST_F(Scan, VersionsOfManyDevicesAreReadByAFewWorkers) {
  std::mutex mu;
  std::map<std::string, int> reads;  // guarded by mu
  std::atomic<int> running = 0, most = 0;
  a->readVersion = [&](const std::string& key) -> base::Result<double> {
    const int now = ++running;
    // Raises most to now unless another thread has already stored as much. A failed exchange loads
    // the current value into seen, so the loop compares afresh.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a read's round trip
    {
      std::lock_guard lock(mu);
      ++reads[key];
    }
    --running;
    return 1.0;
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 200; ++i) keys.push_back("SN" + std::to_string(i));
  a->RefreshVersions(keys);
  // RefreshVersions joins its workers before it returns, so reads needs no lock from here on.
  EXPECT_EQ(reads.size(), keys.size());
  for (const auto& [key, count] : reads) EXPECT_EQ(count, 1) << key;
  // Four is the limit on workers. More than one must have overlapped as well, which the sleep in
  // each of the 200 reads gives them ample time to do.
  EXPECT_LE(most, 4);
  EXPECT_GT(most, 1);
}

TEST_F(Scan, ConnectManualAndAutoConnect) {
  scanner->probes["10.0.0.7"] = device::Device{.Serial = "SN7", .Addresses = {"10.0.0.7"}};
  auto d = a->ConnectManual("10.0.0.7");
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_TRUE(d->Connected);
  // The fake has no probe answer for this address, and ConnectManual passes the probe's error on
  // unchanged.
  EXPECT_EQ(a->ConnectManual("10.0.0.8").error().message(), "host unreachable");

  std::string asked;
  a->resolve = [&](const std::string& name) -> base::Result<std::vector<std::string>> {
    asked = name;
    // AutoConnect probes only the first address; the second has no probe answer and would fail.
    return std::vector<std::string>{"10.0.0.7", "fe80::1"};
  };
  ASSERT_TRUE(a->AutoConnect());
  EXPECT_EQ(asked, "velorin");
  // The resolver's own message is not passed on: AutoConnect puts its fixed one in its place.
  a->resolve = [](const std::string&) -> base::Result<std::vector<std::string>> { return base::fail("no such host"); };
  EXPECT_EQ(a->AutoConnect().error().message(), "host unreachable");
}

// Each visit to the list connects to the default host: a connection still alive stays, with whatever
// download or terminal runs on it; a dead one is replaced.
TEST_F(Scan, AutoConnectKeepsALiveConnection) {
  scanner->probes["10.0.0.7"] = device::Device{.Serial = "SN7", .Addresses = {"10.0.0.7"}};
  std::vector<std::shared_ptr<FakeConn>> dialled;
  a->dial = [&](const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
    dialled.push_back(std::make_shared<FakeConn>(address));
    return std::shared_ptr<ssh::Connector>(dialled.back());
  };
  a->resolve = [](const std::string&) -> base::Result<std::vector<std::string>> {
    return std::vector<std::string>{"10.0.0.7"};
  };
  ASSERT_TRUE(a->AutoConnect());
  // The page starts a scan beside it, which drops the record until the scan finds the device again.
  a->registry->ClearExcept({});
  // The record is gone but the connection lives. The second call has to put the record back, mark
  // it connected and announce that, all without dialling again.
  const auto updates = events.count("device:updated");
  auto again = a->AutoConnect();
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->Connected);
  EXPECT_TRUE(a->ListDevices().at(0).Connected);
  EXPECT_GT(events.count("device:updated"), updates);
  ASSERT_EQ(dialled.size(), 1u);
  EXPECT_FALSE(dialled[0]->closed);

  // Once the connection reports itself dead, the next visit must dial a second one and close the
  // first.
  dialled[0]->alive = false;
  ASSERT_TRUE(a->AutoConnect());
  ASSERT_EQ(dialled.size(), 2u);
  EXPECT_TRUE(dialled[0]->closed);
}

}  // namespace
}  // namespace fixdesk::app
