/*
 * Turns a scan's report into indented text: explainScan supplies the lines, and the heading for
 * the causes appears only when there are any.
 */
#include "cli/scan_report_print.h"

#include "netscan/explain.h"

namespace fixdesk::cli {

std::string formatScanReport(const netscan::ScanReport& report) {
  const auto reading = netscan::explainScan(report);
  std::string out = "Scan details\n";
  for (const auto& line : reading.summary) out += "  " + line + "\n";
  if (!reading.causes.empty()) out += "Why an appliance may be missing\n";
  for (const auto& line : reading.causes) out += "  - " + line + "\n";
  return out;
}

}  // namespace fixdesk::cli
