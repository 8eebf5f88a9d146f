#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "http_reply.h"

namespace fixdesk::sim {

// A Wi-Fi network the appliance's radio "sees".
struct WifiNet {
  std::string ssid;
  std::string bssid;
  std::int64_t frequency = 2412;  // MHz
  std::int64_t signal = -60;      // dBm; 0 when unknown
  bool encrypted = false;
  std::string password;  // what joining it takes, when encrypted
};

// The network configuration service's settings and what it was told.
struct Netcfg {
  bool ethDhcp = true;  // the bed's address plays the part of the lease
  std::vector<std::string> ethDns = {"1.1.1.1", "8.8.8.8"};
  std::string dhcpAddress;     // where a change to DHCP puts the interface; empty keeps its address
  std::int64_t applyMs = 300;  // from the answer to an ethernet change to the change
  std::vector<WifiNet> wifiNetworks;
  std::int64_t wifiConnectMs = 300;
  std::string wifiReport = "completed";  // "pending": connect answers before the join completes
  std::string wifiJoined;                // BSSID of the joined network, or empty
  // Read-only: a join that completes at joinAt ("pending" reports).
  std::string joining;
  base::TimePoint joinAt;

  Netcfg();
};

// The ethernet interface as its namespace shows it.
struct EthObserved {
  std::string code;
  std::string mac;
  std::string ip;
  int prefix = 0;
  std::string gateway;
  bool up = false;
};

// A change of the ethernet interface's addressing, to be applied.
struct EthChange {
  std::string code;
  bool dhcp = false;
  std::string ip;  // empty: keep the address
  int prefix = 0;  // 0: keep the prefix
  std::string gateway;
  std::vector<std::string> dns;
};

std::string maskOf(int prefix);
// The prefix length of a dotted mask; nullopt unless its bits are contiguous.
std::optional<int> prefixOf(const std::string& mask);

// {"interfaces": [...]}: the ethernet interface as observed, then each Wi-Fi interface.
nlohmann::json interfacesDocument(const Netcfg& n, const EthObserved& eth, const std::vector<std::string>& wlanCodes,
                                  const std::vector<std::string>& wlanMacs);
HttpReply wifiScan(const Netcfg& n);
HttpReply wifiStatus(Netcfg& n, base::TimePoint now);
// The answer to a connect request (a "pending" report answers before the join completes).
HttpReply wifiConnect(Netcfg& n, const nlohmann::json& request, base::TimePoint now);
HttpReply wifiDisconnect(Netcfg& n);
// Checks an ethernet change; on success `change` holds what to apply.
HttpReply ethernetChange(const Netcfg& n, const nlohmann::json& config, const std::string& ethCode, EthChange& change);

bool patchNetcfg(Netcfg& n, const nlohmann::json& patch, std::string& error);
void netcfgToJson(const Netcfg& n, nlohmann::json& out);
bool isNetcfgMember(const std::string& key);

}  // namespace fixdesk::sim
