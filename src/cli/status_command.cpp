/*
 * Prints one JSON line, with the registry's record and the device's status, for each device that
 * could be located. The key and error of a located device tell three outcomes apart: connected,
 * found but not connected, and not found.
 */
#include <fmt/format.h>

#include "cli/arguments.h"
#include "cli/locate.h"

namespace fixdesk::cli {

int runStatus(const Args& args) {
  const CommandLine command{
      .name = "status",
      .help = R"(usage: fixdesk status DEVICE...

Prints, for each DEVICE, its record and the recovery and health-check status read from its device
API, as one line of JSON on standard output, in the order named:
  {"device":{"serial":…,"connected":…,"version":…,…},"status":{"recovery":{…},"health":{…}}}
It connects as fixdesk connect does, to read the recovery agent's version; when the connection
fails the record says "connected":false and the error goes to standard error.

A DEVICE is a serial number (found with a scan of the local networks) or an IPv4 address.

Exit status: 0 when every device was found, 1 otherwise, 4 after Ctrl+C, 2 for a usage error.
)",
  };
  auto parsed = parseCommandLine(command, args);
  if (!parsed) return parsed.error();
  reportEach(parsed->positionals, [](app::App& app, const Located& d) {
    if (d.error) printDeviceError(d);
    // Without a key there is no record to look up. A device with both a key and an error is still
    // printed and returns true, as it was found.
    if (d.key.empty()) return false;
    // Comes before the registry is read, so that the printed record can hold the refreshed
    // version.
    if (!d.error) app.RefreshVersion(d.key);
    const base::Json out{{"device", app.registry->Get(d.key).first}, {"status", app.DeviceStatus(d.key)}};
    fmt::print("{}\n", base::jsonText(out));
    return true;
  });
}

}  // namespace fixdesk::cli
