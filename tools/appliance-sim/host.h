#pragma once

#include <string>
#include <vector>

namespace fixdesk::sim {

struct HostConfig {
  std::string iface = "eth0";
  std::string sshdPidFile;  // empty: SSH sessions and host key are left alone
  std::string hostKey;
};

// What a restart does to the appliance's own namespace: its link, address, SSH sessions and host
// key. Failures are logged, never fatal: a half-done restart still ends with the link up.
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

 private:
  bool run(const std::vector<std::string>& argv, std::string* out = nullptr);

  HostConfig config_;
  std::vector<std::vector<std::string>> savedRoutes_;  // routes the link loses when it goes down
};

}  // namespace fixdesk::sim
