#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace fixdesk::netconfig {

// Records of the network configuration service. Keys as the service writes them, and the same towards
// the page; unknown keys are ignored, a missing key leaves the zero value, a value of the wrong type
// fails the decoding (base::Json exceptions, turned into errors at the decode boundary).

struct NetworkInterface {
  std::string Code;
  std::string Type;  // "eth" or "wlan"
  std::string Mac;
  bool DHCP = false;
  std::string IP;
  std::string Mask;
  std::vector<std::string> DNS;
  std::string Gateway;
  std::int64_t Metric = 0;
  bool Primary = false;
  std::string SSID;
  bool IsUp = false;
  bool operator==(const NetworkInterface&) const = default;
};

struct EthernetConfig {
  std::string Code;
  std::string Type;
  bool DHCP = false;
  std::string IP;
  std::string Mask;
  std::string Gateway;
  std::optional<std::vector<std::string>> DNS;  // nullopt: null
  bool Primary = false;
  bool operator==(const EthernetConfig&) const = default;
};

// Frequency and signal level travel as JSON strings holding a decimal number, both ways; a bare
// number is refused.
struct WifiNetwork {
  std::string BSSID;
  std::string SSID;
  std::int64_t Frequency = 0;
  std::int64_t SignalLevel = 0;
  std::string Flags;
  bool Connected = false;
  bool Encrypted = false;
  bool operator==(const WifiNetwork&) const = default;
};

struct WifiStatus {
  std::string State;
  std::string SSID;
  std::string BSSID;
  bool operator==(const WifiStatus&) const = default;
};

struct AccessPoint {
  std::string SSID;
  std::string BSSID;
  std::string Password;  // a secret: its key is left out when empty, and it is never logged
  bool operator==(const AccessPoint&) const = default;
};

struct WifiConnectRequest {
  EthernetConfig Device;
  AccessPoint Point;
  bool operator==(const WifiConnectRequest&) const = default;
};

struct WifiConnectResult {
  std::string Status;
  std::string Error;
  bool operator==(const WifiConnectResult&) const = default;
};

void to_json(base::Json& j, const NetworkInterface& v);
void from_json(const base::Json& j, NetworkInterface& v);
void to_json(base::Json& j, const EthernetConfig& v);
void from_json(const base::Json& j, EthernetConfig& v);
void to_json(base::Json& j, const WifiNetwork& v);
void from_json(const base::Json& j, WifiNetwork& v);
void to_json(base::Json& j, const WifiStatus& v);
void from_json(const base::Json& j, WifiStatus& v);
void to_json(base::Json& j, const AccessPoint& v);
void from_json(const base::Json& j, AccessPoint& v);
void to_json(base::Json& j, const WifiConnectRequest& v);
void from_json(const base::Json& j, WifiConnectRequest& v);
void to_json(base::Json& j, const WifiConnectResult& v);
void from_json(const base::Json& j, WifiConnectResult& v);

}  // namespace fixdesk::netconfig
