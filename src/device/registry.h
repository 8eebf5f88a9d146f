#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"

namespace fixdesk::device {

// The in-memory inventory of known appliances by device key. Records go in and come out as copies,
// and a record stays under the key it was first stored with.
class Registry {
 public:
  void Upsert(const Device& d);
  bool SetConnected(const std::string& key, bool connected);
  bool SetVersion(const std::string& key, const std::string& version, const std::string& versionError);
  // True when the address is now first; false for an unknown key or an address not in the list.
  bool PromoteAddress(const std::string& key, const std::string& address);
  bool SetDeviceInfo(const std::string& key, const std::string& softwareVersion, const std::string& branch);
  bool SetAddresses(const std::string& key, const std::vector<std::string>& addresses);
  void Clear();
  void ClearExcept(const std::vector<std::string>& keys);
  std::pair<Device, bool> Get(const std::string& key) const;
  // Sorted by the key computed from each record, bytes compared unsigned.
  std::vector<Device> List() const;

 private:
  template <typename Change>
  bool update(const std::string& key, Change change);

  mutable std::shared_mutex mu_;
  std::map<std::string, Device> devices_;  // guarded by mu_
};

std::shared_ptr<Registry> NewRegistry();

}  // namespace fixdesk::device
