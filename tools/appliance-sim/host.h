#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "netconfig_state.h"

namespace fixdesk::sim {

struct HostConfig {
  std::string iface = "eth0";
  std::string sshdPidFile;  // empty: SSH sessions and host key are left alone
  std::string hostKey;
};

// What a restart does to the appliance's own namespace: its link, address, SSH sessions and host
// key. Failures are logged, never fatal: a half-done restart still ends with the link up. Safe
// from several threads: restarts and network changes may overlap.
class Host {
 public:
  explicit Host(HostConfig config) : config_(std::move(config)) {}

  void linkDown();
  void linkUp();
  // Replaces the interface's addresses by this one, with the prefix length it had.
  void moveTo(const std::string& address);
  // Kills every process the SSH daemon started, as a power cut would.
  void dropSessions();
  // Writes a new host key and makes the SSH daemon load it.
  void renewHostKey();
  // The interface's address, prefix, default gateway, hardware address and link state.
  EthObserved observe();
  // What a network change does: the interface restarts (SSH sessions end first) with this
  // address and prefix (empty and 0 keep them) and default gateway (empty: none).
  void readdress(const std::string& address, int prefix, const std::string& gateway);

 private:
  bool run(const std::vector<std::string>& argv, std::string* out = nullptr);
  std::pair<std::string, int> currentAddress();  // mu_ held

  const HostConfig config_;
  std::recursive_mutex mu_;
  std::vector<std::vector<std::string>> savedRoutes_;  // guarded by mu_: routes the link loses when it goes down
};

}  // namespace fixdesk::sim
