/*
 * Exercises the registry through its public calls: what a repeated sighting may change, what the
 * setters report, and how listing and clearing behave. The tests build records with designated
 * initialisers, store them with Upsert and read copies back through Get or List. The last test
 * runs writers and readers in parallel and checks the merged end state.
 */
#include "device/registry.h"

#include <gtest/gtest.h>

#include <thread>

namespace fixdesk::device {
namespace {

using Strings = std::vector<std::string>;

// Collects the keys computed from the records, which can differ from the keys they are stored
// under.
Strings keysOf(const std::vector<Device>& list) {
  Strings keys;
  for (const auto& d : list) keys.push_back(d.Key());
  return keys;
}

TEST(Registry, UpsertWithoutKeyStoresNothing) {
  Registry r;
  r.Upsert(Device{.Model = "VX"});
  EXPECT_TRUE(r.List().empty());
}

// The second sighting mixes known, new and empty values, so one merge shows which fields are
// united, kept or overwritten.
TEST(Registry, UpsertMergesSighting) {
  Registry r;
  r.Upsert(Device{.Serial = "SN1",
                  .Model = "VX",
                  .Addresses = {"192.168.1.20", "10.0.0.7"},
                  .MACs = {"aa"},
                  .Version = "2",
                  .Branch = "master",
                  .SoftwareVersion = "3.1-1",
                  .SoftwareVersionDisplay = "3.1",
                  .Condition = "busy",
                  .Connected = true});
  // A non-empty error is recorded and the version argument is ignored, so "2" survives the empty
  // string passed here.
  r.SetVersion("SN1", "", "agent down");
  r.Upsert(Device{.Serial = "SN1",
                  .Addresses = {"10.0.0.7", "", "192.168.1.31"},
                  .MACs = {"bb", "aa"},
                  .SoftwareVersionDisplay = "ignored",
                  .Condition = "",
                  .Connected = false});
  auto [d, found] = r.Get("SN1");
  ASSERT_TRUE(found);
  EXPECT_EQ(d.Addresses, (Strings{"192.168.1.20", "10.0.0.7", "192.168.1.31"}));
  EXPECT_EQ(d.MACs, (Strings{"aa", "bb"}));
  EXPECT_EQ(d.Model, "VX");  // empty sighting value keeps the stored one
  EXPECT_EQ(d.Version, "2");
  EXPECT_EQ(d.Branch, "master");
  EXPECT_EQ(d.SoftwareVersion, "3.1-1");  // kept together with its display form
  EXPECT_EQ(d.SoftwareVersionDisplay, "3.1");
  EXPECT_EQ(d.Condition, "");  // condition always follows the sighting
  EXPECT_TRUE(d.Connected);    // connection state belongs to the registry
  EXPECT_EQ(d.VersionError, "agent down");
}

// The second record carries an empty display form on purpose: keeping the old "1.0" beside version
// "2.0-b" would pair two different versions.
TEST(Registry, UpsertTakesSoftwareVersionAndDisplayTogether) {
  Registry r;
  r.Upsert(Device{.Serial = "SN1", .SoftwareVersion = "1.0-a", .SoftwareVersionDisplay = "1.0"});
  r.Upsert(Device{.Serial = "SN1", .SoftwareVersion = "2.0-b", .SoftwareVersionDisplay = ""});
  auto [d, found] = r.Get("SN1");
  EXPECT_EQ(d.SoftwareVersion, "2.0-b");
  EXPECT_EQ(d.SoftwareVersionDisplay, "");
}

// Connected and VersionError are taken from a sighting only when it creates the record; the merge
// test above covers the other case.
TEST(Registry, NewRecordKeepsSightingFlags) {
  Registry r;
  r.Upsert(Device{.Serial = "SN1", .VersionError = "x", .Connected = true});
  auto [d, found] = r.Get("SN1");
  EXPECT_TRUE(d.Connected);
  EXPECT_EQ(d.VersionError, "x");
}

// A device first seen by address alone and later with a serial ends up as two records, as their
// keys differ.
TEST(Registry, RecordsNeverMoveToAnotherKey) {
  Registry r;
  r.Upsert(Device{.Addresses = {"10.0.0.5"}});
  r.Upsert(Device{.Serial = "SN9", .Addresses = {"10.0.0.5"}});
  EXPECT_EQ(keysOf(r.List()), (Strings{"10.0.0.5", "SN9"}));

  ASSERT_TRUE(r.SetAddresses("10.0.0.5", {"10.0.0.99"}));
  EXPECT_TRUE(r.Get("10.0.0.5").second);
  EXPECT_FALSE(r.Get("10.0.0.99").second);
  EXPECT_EQ(keysOf(r.List()), (Strings{"10.0.0.99", "SN9"}));  // the record's own key moved, its slot did not
}

TEST(Registry, SettersReportWhetherKeyIsStored) {
  Registry r;
  EXPECT_FALSE(r.SetConnected("SN1", true));
  EXPECT_FALSE(r.SetVersion("SN1", "1", ""));
  EXPECT_FALSE(r.SetDeviceInfo("SN1", "1", "master"));
  EXPECT_FALSE(r.SetAddresses("SN1", {}));
  EXPECT_FALSE(r.PromoteAddress("SN1", "a"));
  r.Upsert(Device{.Serial = "SN1", .Addresses = {"a"}});
  EXPECT_TRUE(r.SetConnected("SN1", false));  // true also when nothing changed
  EXPECT_TRUE(r.SetAddresses("SN1", {}));
  EXPECT_TRUE(r.Get("SN1").first.Addresses.empty());
}

// A failed query leaves the last known version in place: 1.5 stays although 2 was passed along
// with the error. A later success stores 2 and clears the error.
TEST(Registry, SetVersionErrorKeepsVersion) {
  Registry r;
  r.Upsert(Device{.Serial = "SN1"});
  r.SetVersion("SN1", "1.5", "");
  r.SetVersion("SN1", "2", "timeout");
  auto d = r.Get("SN1").first;
  EXPECT_EQ(d.Version, "1.5");
  EXPECT_EQ(d.VersionError, "timeout");
  r.SetVersion("SN1", "2", "");
  d = r.Get("SN1").first;
  EXPECT_EQ(d.Version, "2");
  EXPECT_EQ(d.VersionError, "");
}

TEST(Registry, SetDeviceInfoDerivesDisplay) {
  Registry r;
  r.Upsert(Device{.Serial = "SN1", .Branch = "test", .SoftwareVersion = "1"});
  r.SetDeviceInfo("SN1", "3.1.0-7-build", "master");
  auto d = r.Get("SN1").first;
  EXPECT_EQ(d.SoftwareVersionDisplay, "3.1.0");
  EXPECT_EQ(d.Branch, "master");
  // Empty arguments must erase the earlier values, where an Upsert with empty fields would have
  // kept them.
  r.SetDeviceInfo("SN1", "", "");
  d = r.Get("SN1").first;
  EXPECT_EQ(d.SoftwareVersion, "");
  EXPECT_EQ(d.Branch, "");
}

// Covers the first, a middle and the last position, plus an address that is not listed and must
// leave the order untouched.
TEST(Registry, PromoteAddress) {
  struct Case {
    std::string address;
    bool result;
    Strings after;
  } cases[] = {
      {"a", true, {"a", "b", "c", "d"}},
      {"c", true, {"c", "a", "b", "d"}},
      {"d", true, {"d", "a", "b", "c"}},
      {"x", false, {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    Registry r;
    r.Upsert(Device{.Serial = "SN1", .Addresses = {"a", "b", "c", "d"}});
    EXPECT_EQ(r.PromoteAddress("SN1", c.address), c.result) << c.address;
    EXPECT_EQ(r.Get("SN1").first.Addresses, c.after) << c.address;
  }
}

// "Z" was not stored and must not create a record.
TEST(Registry, ClearExcept) {
  Registry r;
  for (auto serial : {"A", "B", "C"}) r.Upsert(Device{.Serial = serial});
  r.ClearExcept({"B", "Z"});
  EXPECT_EQ(keysOf(r.List()), (Strings{"B"}));
  r.ClearExcept({});
  EXPECT_TRUE(r.List().empty());
}

// The é begins with byte 0xC3, which is negative as a signed char and would then sort ahead of the
// digits. Compared unsigned, it comes after the lowercase letters.
TEST(Registry, ListSortsByUnsignedBytes) {
  Registry r;
  for (auto serial : {"a100", "\xc3\xa9t\xc3\xa9", "B200", "A100"}) r.Upsert(Device{.Serial = serial});
  r.Upsert(Device{.Addresses = {"192.168.1.5"}});
  EXPECT_EQ(keysOf(r.List()), (Strings{"192.168.1.5", "A100", "B200", "a100", "\xc3\xa9t\xc3\xa9"}));
}

// Changes the caller's record after storing it and the returned one after reading it; neither
// change may show up in the registry.
TEST(Registry, CopiesInAndOut) {
  Registry r;
  Device d{.Serial = "SN1", .Addresses = {"a"}};
  r.Upsert(d);
  d.Addresses.push_back("b");
  auto [got, found] = r.Get("SN1");
  got.Addresses.push_back("c");
  EXPECT_EQ(r.Get("SN1").first.Addresses, (Strings{"a"}));
}

// Four threads share ten serials, and each thread adds one address of its own to every serial.
// Whatever the interleaving, the union must end at ten records with four addresses each.
TEST(Registry, ConcurrentWritersAndReaders) {
  Registry r;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&r, t] {
      for (int i = 0; i < 500; ++i) {
        r.Upsert(Device{.Serial = "SN" + std::to_string(i % 10), .Addresses = {"10.0." + std::to_string(t) + ".1"}});
        r.SetConnected("SN" + std::to_string(i % 10), i % 2 == 0);
        (void)r.List();
      }
    });
  }
  // Destroying a jthread joins it, so all writes are finished before the checks below.
  threads.clear();
  EXPECT_EQ(r.List().size(), 10u);
  for (const auto& d : r.List()) EXPECT_EQ(d.Addresses.size(), 4u);
}

}  // namespace
}  // namespace fixdesk::device
