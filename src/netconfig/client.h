#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "netconfig/records.h"
#include "ssh/connector.h"

namespace fixdesk::netconfig {

// The appliance's network configuration service, on its loopback only, so every request is curl run
// there over SSH (never sudo). Holds no state: one client serves every thread.
class Client {
 public:
  base::Result<std::vector<NetworkInterface>> Status(ssh::Connector& conn) const;
  base::Result<std::vector<WifiNetwork>> WifiScan(ssh::Connector& conn, const std::string& code) const;
  // The record comes back even on error (then empty).
  std::pair<WifiStatus, base::Result<void>> WifiStatusFor(ssh::Connector& conn, const std::string& code) const;
  // Only hands the change over: it is applied detached, 2 s later, since it may cut this very connection.
  base::Result<void> SetEthernet(ssh::Connector& conn, const EthernetConfig& config) const;
  base::Result<WifiConnectResult> WifiConnect(ssh::Connector& conn, const WifiConnectRequest& request) const;
  base::Result<void> WifiDisconnect(ssh::Connector& conn, const std::string& code) const;
};

}  // namespace fixdesk::netconfig
