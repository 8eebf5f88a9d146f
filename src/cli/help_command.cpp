/*
 * Prints the help or the version, ignoring arguments, and returns 0.
 */
#include "cli/command_table.h"
#include "cli/commands.h"

namespace fixdesk::cli {

int runHelp(const Args&) {
  printHelp();
  return 0;
}

int runVersion(const Args&) {
  printVersion();
  return 0;
}

}  // namespace fixdesk::cli
