/*
 * Runs the reboot command: parses the arguments, then hands the named devices to
 * runDeviceOperation with a callback that starts the reboot for one device key.
 */
#include <fmt/format.h>

#include "cli/device_operation.h"

namespace fixdesk::cli {

int runReboot(const Args& args) {
  const CommandLine command{
      .name = "reboot",
      .help = fmt::format(R"(usage: fixdesk reboot DEVICE...

Reboots each DEVICE and follows it until it has gone away and come back (up to 2 minutes).

{})",
                          kOperationReportHelp),
  };
  auto parsed = parseCommandLine(command, args);
  // A failed parse carries the exit status to return.
  if (!parsed) return parsed.error();
  return runDeviceOperation(*parsed, app::kKindReboot,
                            [](app::App& app, const base::Context& interrupt, const std::string& key) {
                              return app.StartReboot(interrupt, key);
                            });
}

}  // namespace fixdesk::cli
