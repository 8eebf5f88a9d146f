/*
 * Runs the recover command: the branch and the factory-reset flag are read once and passed to
 * StartRecover for each device key that runDeviceOperation calls back with.
 */
#include <fmt/format.h>

#include "cli/device_operation.h"

namespace fixdesk::cli {
namespace {

// Fills both the help text and the fallback for a missing --branch, so the two cannot disagree.
constexpr const char* kDefaultBranch = "master";

}  // namespace

int runRecover(const Args& args) {
  const CommandLine command{
      .name = "recover",
      .help = fmt::format(R"(usage: fixdesk recover DEVICE... [--branch BRANCH] [--factory-reset]

Reinstalls the appliance software from BRANCH (default "{}") on each DEVICE and follows the
recovery to its end: the appliance's recovery and health-check status is polled until the work
settles; with --factory-reset the appliance restarts, and it is waited for (up to 2 minutes) and
found again, also at another address.

{})",
                          kDefaultBranch, kOperationReportHelp),
      .options = {{"--branch", true}, {"--factory-reset", false}},
  };
  auto parsed = parseCommandLine(command, args);
  if (!parsed) return parsed.error();
  const auto branch = parsed->value("--branch", kDefaultBranch);
  const bool factoryReset = parsed->has("--factory-reset");
  // The callback holds branch and factoryReset by reference, so it must not be kept or called
  // after this function returns.
  return runDeviceOperation(*parsed, app::kKindRecover,
                            [&](app::App& app, const base::Context& interrupt, const std::string& key) {
                              return app.StartRecover(interrupt, key, branch, factoryReset);
                            });
}

}  // namespace fixdesk::cli
