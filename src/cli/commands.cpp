/*
 * Joins the descriptions from commandTable with the functions that carry them out, by name, into
 * the list of runnable commands.
 */
#include "cli/commands.h"

#include <map>

#include "cli/command_table.h"

namespace fixdesk::cli {

std::vector<Command> allCommands() {
  const std::map<std::string, std::function<int(const Args&)>> runs{
      {"scan", runScan},
      {"connect", runConnect},
      {"status", runStatus},
      {"recover", runRecover},
      {"reboot", runReboot},
      {"logs", runLogs},
      {"terminal", runTerminal},
      {"", runWindow},
      {"--help", runHelp},
      {"--version", runVersion},
      {"--serve", runServe},
      {"--set-service-password", runSetServicePassword},
      {"--set-admin-password", runSetAdminPassword},
      {"--forget-host", runForgetHost},
  };
  std::vector<Command> commands;
  // at throws std::out_of_range for a table name without a function. The reverse goes unnoticed: a
  // function whose name is not in the table is left out.
  for (auto& c : commandTable()) commands.push_back({c.name, c.usage, c.summary, runs.at(c.name)});
  return commands;
}

}  // namespace fixdesk::cli
