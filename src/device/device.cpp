/*
 * Gives a device record its identity, its shortened version text and its JSON form, where writing
 * and reading use the same eleven keys.
 */
#include "device/device.h"

namespace fixdesk::device {

// Computed from the current fields on each call, so a record without a serial changes its key when
// its first address changes.
std::string Device::Key() const {
  if (!Serial.empty()) return Serial;
  if (!Addresses.empty()) return Addresses.front();
  return {};
}

// "3.1.0-7-build" on master becomes "3.1.0". The branch match is case-sensitive, and a version
// that starts with a dash is returned whole because cutting there would leave nothing to show.
std::string DisplayVersion(std::string_view version, std::string_view branch) {
  if (branch != "master") return std::string(version);
  auto dash = version.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::string(version);
  return std::string(version.substr(0, dash));
}

void to_json(base::Json& j, const Device& d) {
  // Lists built explicitly so that an empty one is [] rather than null.
  j = base::Json::object();
  j["serial"] = d.Serial;
  j["model"] = d.Model;
  j["addresses"] = base::Json::array();
  for (const auto& a : d.Addresses) j["addresses"].push_back(a);
  j["macs"] = base::Json::array();
  for (const auto& m : d.MACs) j["macs"].push_back(m);
  j["version"] = d.Version;
  j["branch"] = d.Branch;
  j["versionError"] = d.VersionError;
  j["softwareVersion"] = d.SoftwareVersion;
  j["softwareVersionDisplay"] = d.SoftwareVersionDisplay;
  j["condition"] = d.Condition;
  j["connected"] = d.Connected;
}

// Every key is required: at() throws on a missing one, and the fields read before that keep their
// new values.
void from_json(const base::Json& j, Device& d) {
  d.Serial = j.at("serial").get<std::string>();
  d.Model = j.at("model").get<std::string>();
  d.Addresses = j.at("addresses").get<std::vector<std::string>>();
  d.MACs = j.at("macs").get<std::vector<std::string>>();
  d.Version = j.at("version").get<std::string>();
  d.Branch = j.at("branch").get<std::string>();
  d.VersionError = j.at("versionError").get<std::string>();
  d.SoftwareVersion = j.at("softwareVersion").get<std::string>();
  d.SoftwareVersionDisplay = j.at("softwareVersionDisplay").get<std::string>();
  d.Condition = j.at("condition").get<std::string>();
  d.Connected = j.at("connected").get<bool>();
}

}  // namespace fixdesk::device
