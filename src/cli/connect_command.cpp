/*
 * Implements the connect command: it parses the arguments, then hands reportEach a callback that
 * prints one device's record or its error and returns whether the device counts as connected.
 */
#include <fmt/format.h>

#include "cli/arguments.h"
#include "cli/locate.h"

namespace fixdesk::cli {

int runConnect(const Args& args) {
  const CommandLine command{
      .name = "connect",
      .help = R"(usage: fixdesk connect DEVICE...

Connects to each DEVICE over SSH with the appliances' admin account, as the device page does (a
host key is recorded on first contact and checked afterwards), reads the version of its recovery
agent and prints its record as one line of JSON on standard output, in the order named:
  {"serial":…,"model":…,"addresses":[…],"macs":[…],"version":…,"branch":…,"versionError":…,
   "softwareVersion":…,"softwareVersionDisplay":…,"condition":…,"connected":true}

A DEVICE is a serial number (found with a scan of the local networks) or an IPv4 address (probed
and connected directly). Errors go to standard error, one line per device.

Exit status: 0 when every device is connected, 1 otherwise, 4 after Ctrl+C, 2 for a usage error.
)",
  };
  auto parsed = parseCommandLine(command, args);
  // The status is 0 when help was printed and 2 after a usage error.
  if (!parsed) return parsed.error();
  reportEach(parsed->positionals, [](app::App& app, const Located& d) {
    if (d.error) {
      printDeviceError(d);
      return false;
    }
    // Has to come before Get, so that the record printed includes the refreshed version. Its
    // result does not affect the return value.
    app.RefreshVersion(d.key);
    fmt::print("{}\n", base::jsonText(base::Json(app.registry->Get(d.key).first)));
    return true;
  });
}

}  // namespace fixdesk::cli
