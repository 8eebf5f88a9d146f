#pragma once

#include <string>
#include <vector>

namespace fixdesk::netscan {

struct ScanReport;

// A scan report in plain words: what was searched, and why an appliance may be missing from it.
struct ScanReading {
  std::vector<std::string> summary;
  std::vector<std::string> causes;
};

ScanReading explainScan(const ScanReport& report);

}  // namespace fixdesk::netscan
