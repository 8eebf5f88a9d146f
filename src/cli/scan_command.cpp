#include <cstdio>

#include <fmt/format.h>

#include "base/context.h"
#include "base/json.h"
#include "cli/commands.h"
#include "cli/scan_report_print.h"
#include "netscan/scanner.h"

namespace fixdesk::cli {
namespace {

constexpr const char* kScanHelp =
    R"(usage: fixdesk scan [--explain]

Finds the Velorin appliances in the local networks, as the device list does: a 4-second
multicast DNS browse for "_mqtt._tcp" and a sweep of every host address of the PC's own IPv4
networks (a network larger than 1,024 addresses is swept only in the /22 around the PC's
address), each candidate confirmed through the appliance's device API on port 12200.

Each appliance found is printed at once as one line of JSON:
  {"serial":…,"model":…,"addresses":[…],"macs":[…],"version":"","branch":…,"versionError":"",
   "softwareVersion":…,"softwareVersionDisplay":…,"condition":"online_idle"|"busy","connected":false}
An appliance seen by both sources, or at two addresses, is printed once per sighting.
The command ends with status 0 when the scan is over. Diagnostics go to standard error.

--explain  after the appliances, prints the scan's details in plain words: per network what was
           swept, how its addresses answered, whether multicast DNS could be used, and the likely
           causes of a missing appliance.
)";

}  // namespace

int runScan(const Args& args) {
  bool explain = false;
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kScanHelp, stdout);
      return 0;
    }
    if (a == "--explain") {
      explain = true;
      continue;
    }
    fmt::print(stderr, "fixdesk scan: unknown argument {}\n", a);
    return 2;
  }
  auto scanner = netscan::NewScanner();
  auto recorder = explain ? std::make_shared<netscan::ScanRecorder>() : nullptr;
  auto stream = scanner->Scan(base::Context::background(), recorder);
  while (auto d = stream->recv()) {
    base::Json j = *d;
    // One line per record, out at once, so a reader sees each appliance as it is found.
    std::fputs((base::jsonText(j) + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  if (recorder) std::fputs(formatScanReport(recorder->snapshot()).c_str(), stdout);
  return 0;
}

}  // namespace fixdesk::cli
