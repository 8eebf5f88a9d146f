#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fixdesk::netscan {

// The members of the device API's documents that the probe reads. Decoding is strict about types
// (a text where a boolean belongs fails the read); absent or null members stay empty.

struct SystemInfo {
  std::string model;
  std::string serial;
  std::string version;
  std::string tag;
};

struct NetworkInterfaceEntry {
  std::string mac;
  std::string code;
};

std::optional<SystemInfo> decodeSystemInfo(const nlohmann::json& doc);
std::optional<std::vector<NetworkInterfaceEntry>> decodeNetworkStatus(const nlohmann::json& doc);
// The "in_progress" member of "/recovery/status" and "/health-check/status".
std::optional<bool> decodeInProgress(const nlohmann::json& doc);

// The first JSON value of a body; what follows it is not read.
std::optional<nlohmann::json> parseFirstValue(const std::string& body);

}  // namespace fixdesk::netscan
