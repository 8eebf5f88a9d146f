/*
 * Keeps device records in a map behind a shared mutex. Sightings are merged in through Upsert,
 * while the single-field setters go through update, which does the locking and the lookup. Readers
 * take the shared lock and return copies, so a caller's changes do not reach the stored records.
 * The map key is fixed at first insertion, even if the record's own Key() later differs.
 */
#include "device/registry.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

namespace fixdesk::device {
namespace {

// Stored entries first, then the new ones; empty entries dropped; each text once, at its first place.
std::vector<std::string> unionOf(const std::vector<std::string>& stored, const std::vector<std::string>& seen) {
  std::vector<std::string> out;
  std::set<std::string> have;
  for (const auto* list : {&stored, &seen}) {
    for (const auto& entry : *list) {
      // insert reports true only for the first occurrence, which removes duplicates without
      // disturbing the order.
      if (!entry.empty() && have.insert(entry).second) out.push_back(entry);
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<Registry> NewRegistry() {
  return std::make_shared<Registry>();
}

// Runs change under the exclusive lock and passes on its result, or returns false without calling
// it when the key is unknown. The mutex is not recursive, so change must not call back into the
// registry.
template <typename Change>
bool Registry::update(const std::string& key, Change change) {
  std::unique_lock lock(mu_);
  auto it = devices_.find(key);
  if (it == devices_.end()) return false;
  return change(it->second);
}

// The first sighting is stored whole. Later ones are merged, and they leave Connected and
// VersionError alone.
void Registry::Upsert(const Device& d) {
  std::string key = d.Key();
  if (key.empty()) return;
  std::unique_lock lock(mu_);
  auto [it, inserted] = devices_.try_emplace(key, d);
  if (inserted) return;
  Device& stored = it->second;
  stored.Addresses = unionOf(stored.Addresses, d.Addresses);
  stored.MACs = unionOf(stored.MACs, d.MACs);
  if (!d.Model.empty()) stored.Model = d.Model;
  if (!d.Serial.empty()) stored.Serial = d.Serial;
  if (!d.Version.empty()) stored.Version = d.Version;
  if (!d.Branch.empty()) stored.Branch = d.Branch;
  // The display form belongs to its version, so both are replaced together, even when the new
  // display form is empty.
  if (!d.SoftwareVersion.empty()) {
    stored.SoftwareVersion = d.SoftwareVersion;
    stored.SoftwareVersionDisplay = d.SoftwareVersionDisplay;
  }
  stored.Condition = d.Condition;
}

bool Registry::SetConnected(const std::string& key, bool connected) {
  return update(key, [&](Device& d) {
    d.Connected = connected;
    return true;
  });
}

bool Registry::SetVersion(const std::string& key, const std::string& version, const std::string& versionError) {
  return update(key, [&](Device& d) {
    if (!versionError.empty()) {
      d.VersionError = versionError;
    } else {
      d.Version = version;
      d.VersionError.clear();
    }
    return true;
  });
}

bool Registry::PromoteAddress(const std::string& key, const std::string& address) {
  return update(key, [&](Device& d) {
    auto at = std::find(d.Addresses.begin(), d.Addresses.end(), address);
    if (at == d.Addresses.end()) return false;
    // Moves the address to the front and keeps the others in order: promoting c in a, b, c, d
    // rotates the first three into c, a, b and leaves d in place.
    std::rotate(d.Addresses.begin(), at, at + 1);
    return true;
  });
}

// Unlike in Upsert, empty values overwrite the stored ones here.
bool Registry::SetDeviceInfo(const std::string& key, const std::string& softwareVersion, const std::string& branch) {
  return update(key, [&](Device& d) {
    d.SoftwareVersion = softwareVersion;
    d.SoftwareVersionDisplay = DisplayVersion(softwareVersion, branch);
    d.Branch = branch;
    return true;
  });
}

bool Registry::SetAddresses(const std::string& key, const std::vector<std::string>& addresses) {
  return update(key, [&](Device& d) {
    d.Addresses = addresses;
    return true;
  });
}

void Registry::Clear() {
  std::unique_lock lock(mu_);
  devices_ = {};
}

// Unknown and repeated keys are harmless, and an empty list removes every record.
void Registry::ClearExcept(const std::vector<std::string>& keys) {
  std::unique_lock lock(mu_);
  std::map<std::string, Device> kept;
  for (const auto& key : keys) {
    if (auto it = devices_.find(key); it != devices_.end()) kept.emplace(key, it->second);
  }
  devices_ = std::move(kept);
}

std::pair<Device, bool> Registry::Get(const std::string& key) const {
  std::shared_lock lock(mu_);
  auto it = devices_.find(key);
  if (it == devices_.end()) return {Device{}, false};
  return {it->second, true};
}

std::vector<Device> Registry::List() const {
  std::vector<Device> out;
  {
    // The lock covers only the copying; sorting then works on the private list without holding up
    // writers.
    std::shared_lock lock(mu_);
    out.reserve(devices_.size());
    for (const auto& [key, d] : devices_) out.push_back(d);
  }
  // std::string compares through char_traits<char>, which compares as unsigned char.
  std::sort(out.begin(), out.end(), [](const Device& a, const Device& b) { return a.Key() < b.Key(); });
  return out;
}

}  // namespace fixdesk::device
