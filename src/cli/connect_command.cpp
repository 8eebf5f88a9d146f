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
      .options = {},
      .minNames = 1,
      .maxNames = SIZE_MAX,
      .namesLabel = "at least one DEVICE",
  };
  auto parsed = parseCommandLine(command, args);
  if (!parsed) return parsed.error();
  EventInbox inbox;
  Interrupts interrupts([] { exitNow(kExitCancelled); });
  auto app = newCliApp(inbox);
  int status = kExitSucceeded;
  for (const auto& d : locate(*app, inbox, parsed->positionals, true)) {
    if (d.error) {
      printDeviceError(d);
      status = kExitFailed;
      continue;
    }
    app->RefreshVersion(d.key);
    fmt::print("{}\n", base::Json(app->registry->Get(d.key).first).dump());
  }
  exitNow(status);
}

}  // namespace fixdesk::cli
