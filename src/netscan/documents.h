#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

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

std::optional<SystemInfo> decodeSystemInfo(const base::Json& doc);
std::optional<std::vector<NetworkInterfaceEntry>> decodeNetworkStatus(const base::Json& doc);
// The "in_progress" member of "/recovery/status" and "/health-check/status".
std::optional<bool> decodeInProgress(const base::Json& doc);

// The first JSON value of a body, nested at most kMaxDocumentDepth deep; what follows it is not read.
inline constexpr std::size_t kMaxDocumentDepth = 16;
std::optional<base::Json> parseFirstValue(const std::string& body);

}  // namespace fixdesk::netscan
