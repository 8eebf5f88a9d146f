/*
 * Gives App its network settings calls: reading the interfaces, setting Ethernet, and scanning,
 * joining and leaving Wi-Fi. One half builds a netconfig client and stores lambdas around it in
 * App's nc hooks; the other half looks up a device's connection by key and passes it to the
 * matching hook. The hooks must be assigned before these methods run. A failed lookup is returned
 * as it is, without calling the hook.
 */
#include "app/app.h"
#include "app/wiring.h"

namespace fixdesk::app {

void wireNetConfigOps(App& a) {
  a.netconfig = std::make_shared<netconfig::Client>();
  // The lambdas copy this shared pointer, so the client lives as long as a hook that uses it, even
  // if a.netconfig is replaced.
  auto nc = a.netconfig;
  a.ncStatus = [nc](ssh::Connector& conn) { return nc->Status(conn); };
  a.ncSetEthernet = [nc](ssh::Connector& conn, const netconfig::EthernetConfig& config) {
    return nc->SetEthernet(conn, config);
  };
  a.ncWifiScan = [nc](ssh::Connector& conn, const std::string& code) { return nc->WifiScan(conn, code); };
  a.ncWifiStatus = [nc](ssh::Connector& conn, const std::string& code) -> base::Result<netconfig::WifiStatus> {
    // The status and its error result come back side by side; err tests true on success, and then
    // the status is passed on.
    auto [status, err] = nc->WifiStatusFor(conn, code);
    if (!err) return base::fail(err.error());
    return status;
  };
  a.ncWifiConnect = [nc](ssh::Connector& conn, const netconfig::WifiConnectRequest& request) {
    return nc->WifiConnect(conn, request);
  };
  a.ncWifiDisconnect = [nc](ssh::Connector& conn, const std::string& code) { return nc->WifiDisconnect(conn, code); };
}

base::Result<std::vector<netconfig::NetworkInterface>> App::NetworkConfig(const std::string& key) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  return ncStatus(**conn);
}

base::Result<void> App::SetEthernet(const std::string& key, const netconfig::EthernetConfig& config) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  return ncSetEthernet(**conn, config);
}

base::Result<std::vector<netconfig::WifiNetwork>> App::WifiScan(const std::string& key, const std::string& code) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  return ncWifiScan(**conn, code);
}

base::Result<netconfig::WifiStatus> App::WifiStatus(const std::string& key, const std::string& code) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  return ncWifiStatus(**conn, code);
}

base::Result<netconfig::WifiConnectResult> App::WifiConnect(const std::string& key,
                                                            const netconfig::WifiConnectRequest& request) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  return ncWifiConnect(**conn, request);
}

base::Result<void> App::WifiDisconnect(const std::string& key, const std::string& code) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  return ncWifiDisconnect(**conn, code);
}

}  // namespace fixdesk::app
