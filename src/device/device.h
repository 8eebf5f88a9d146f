#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace fixdesk::device {

// The condition text of a probed appliance; stored as given, never derived here.
using Condition = std::string;

// One appliance as last seen.
struct Device {
  std::string Serial{};
  std::string Model{};
  std::vector<std::string> Addresses{};  // first = preferred
  std::vector<std::string> MACs{};
  std::string Version{};
  std::string Branch{};
  std::string VersionError{};
  std::string SoftwareVersion{};
  std::string SoftwareVersionDisplay{};
  ::fixdesk::device::Condition Condition{};
  bool Connected = false;

  // The serial, else the first address, else empty.
  std::string Key() const;

  bool operator==(const Device&) const = default;
};

// The version as shown for the branch: on "master" the part before the first "-".
std::string DisplayVersion(std::string_view version, std::string_view branch);

void to_json(base::Json& j, const Device& d);
void from_json(const base::Json& j, Device& d);

}  // namespace fixdesk::device
