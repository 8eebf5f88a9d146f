/*
 * Checks which sightings ScanSightings reports as news and how scanTable lays out the merged
 * appliances.
 */
#include "cli/scan_sightings.h"

#include <gtest/gtest.h>

namespace fixdesk::cli {
namespace {

// Serial, model, MAC and condition are fixed, so two calls describe the same appliance and differ
// only in addresses and software version.
device::Device sighting(std::vector<std::string> addresses, std::string softwareVersion = "") {
  device::Device d;
  d.Serial = "SN-0001";
  d.Model = "VR-200";
  d.Addresses = std::move(addresses);
  d.MACs = {"02:00:00:00:00:01"};
  d.SoftwareVersion = std::move(softwareVersion);
  d.Condition = "online_idle";
  return d;
}

TEST(ScanSightings, AnApplianceIsReportedOnceAndAgainOnlyWhenASightingAddsToIt) {
  ScanSightings seen;
  ASSERT_TRUE(seen.add(sighting({"10.0.0.21"})));
  EXPECT_FALSE(seen.add(sighting({"10.0.0.21"}))) << "the second source's identical sighting";
  auto moreAddresses = seen.add(sighting({"10.0.1.21"}));
  ASSERT_TRUE(moreAddresses);
  EXPECT_EQ(moreAddresses->Addresses, (std::vector<std::string>{"10.0.0.21", "10.0.1.21"}));
  // The appliance is known at both addresses by now, so naming just the first one again removes
  // nothing and is no news.
  EXPECT_FALSE(seen.add(sighting({"10.0.0.21"})));
  // A software version learned later is news even at a known address, yet the count below stays 1.
  EXPECT_TRUE(seen.add(sighting({"10.0.0.21"}, "2.4.1-master")));
  EXPECT_EQ(seen.all().size(), 1u);
  EXPECT_EQ(seen.count(), 1u);
}

TEST(ScanSightings, TheTableHasARowPerApplianceWithEveryAddress) {
  ScanSightings seen;
  seen.add(sighting({"10.0.0.21", "10.0.1.21"}, "2.4.1-master"));
  // Despite the shared MAC, the different serial gives a second row. No software version is set,
  // hence the blank cell in the expected table.
  auto other = sighting({"10.0.0.22"});
  other.Serial = "SN-0002";
  other.Condition = "busy";
  seen.add(other);
  EXPECT_EQ(scanTable(seen.all()),
            "DEVICE   MODEL   ADDRESSES            SOFTWARE      CONDITION    MAC\n"
            "SN-0001  VR-200  10.0.0.21 10.0.1.21  2.4.1-master  online_idle  02:00:00:00:00:01\n"
            "SN-0002  VR-200  10.0.0.22                          busy         02:00:00:00:00:01\n");
}

}  // namespace
}  // namespace fixdesk::cli
