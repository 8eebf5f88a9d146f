/*
 * Checks the key fallback, the shortening of versions and the exact JSON text of a device.
 */
#include "device/device.h"

#include <gtest/gtest.h>

namespace fixdesk::device {
namespace {

TEST(Device, KeyIsSerialElseFirstAddress) {
  EXPECT_EQ((Device{.Serial = "SN1", .Addresses = {"10.0.0.1"}}).Key(), "SN1");
  EXPECT_EQ((Device{.Addresses = {"10.0.0.1", "10.0.0.2"}}).Key(), "10.0.0.1");
  EXPECT_EQ(Device{}.Key(), "");
}

// Only the exact branch name "master" shortens, so "Master" and an empty branch show the version
// unchanged. "-7-build" stays whole because its first dash is at position 0.
TEST(Device, DisplayVersion) {
  struct Case {
    std::string version, branch, shown;
  } cases[] = {
      {"3.1.0-7-build", "master", "3.1.0"},
      {"-7-build", "master", "-7-build"},
      {"3.1.0", "master", "3.1.0"},
      {"3.1.0-7", "test", "3.1.0-7"},
      {"3.1.0-7", "Master", "3.1.0-7"},
      {"3.1.0-7", "", "3.1.0-7"},
      {"", "master", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayVersion(c.version, c.branch), c.shown) << c.version << "/" << c.branch;
}

// Comparing the dumped text, not parsed values, is what fixes the key order. The last check reads
// the JSON back and needs all fields equal.
TEST(Device, JsonKeysInOrderAndEmptyListsAsArrays) {
  Device d{.Serial = "SN1", .Model = "VX", .Condition = "busy", .Connected = true};
  base::Json j = d;
  EXPECT_EQ(j.dump(),
            R"({"serial":"SN1","model":"VX","addresses":[],"macs":[],"version":"","branch":"","versionError":"",)"
            R"("softwareVersion":"","softwareVersionDisplay":"","condition":"busy","connected":true})");
  EXPECT_EQ(j.get<Device>(), d);
}

}  // namespace
}  // namespace fixdesk::device
