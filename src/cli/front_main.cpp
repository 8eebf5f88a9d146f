// The program users start. It answers `fixdesk --help` and `fixdesk --version` itself, starts the
// window (no command) through fixdesk-window and hands every other command to fixdesk-core (both found
// as findHelper says): the help loads none of the libraries the commands need (SSH, HTTP, TLS and
// theirs), and the window does not load them on its way to the web engine.

#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/helper_programs.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args == std::vector<std::string>{"--help"}) {
    fixdesk::cli::printHelp();
    return 0;
  }
  if (args == std::vector<std::string>{"--version"}) {
    fixdesk::cli::printVersion();
    return 0;
  }
  for (const auto& c : fixdesk::cli::commandTable()) {
    if (!c.name.empty() && !args.empty() && args.front() == c.name)
      return fixdesk::cli::execHelper("fixdesk-core", args);
  }
  // As fixdesk-core would: what names no command opens the window, which checks its options.
#ifdef FIXDESK_HAS_WINDOW
  return fixdesk::cli::execHelper("fixdesk-window", args);
#else
  return fixdesk::cli::execHelper("fixdesk-core", args);  // which says this build has no window
#endif
}
