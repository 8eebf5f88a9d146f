#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/registry.h"

namespace fixdesk::cli {

// The appliances a scan has seen, merged as the device list merges them: both discovery sources,
// and every address, report the same appliance.
class ScanSightings {
 public:
  // The appliance as now known when this sighting added to it (or first found it); nothing when it
  // told nothing new.
  std::optional<device::Device> add(const device::Device& sighting);
  // Every appliance seen, by serial.
  std::vector<device::Device> all() const;
  std::size_t count() const { return count_; }

 private:
  device::Registry seen_;
  std::size_t count_ = 0;
};

// The appliances for people: one row each under a heading.
std::string scanTable(const std::vector<device::Device>& devices);

}  // namespace fixdesk::cli
