#pragma once

#include <string>

#include "netscan/scan_report.h"

namespace fixdesk::cli {

// The scan's report as `fixdesk scan --explain` prints it: what was searched, then the likely causes.
std::string formatScanReport(const netscan::ScanReport& report);

}  // namespace fixdesk::cli
