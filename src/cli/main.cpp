/*
 * Runs the command named by the first argument, without that name, else the nameless entry with
 * all arguments; 2 without either.
 */
#include "cli/commands.h"

int main(int argc, char** argv) {
  fixdesk::cli::Args args(argv + 1, argv + argc);
  auto commands = fixdesk::cli::allCommands();
  for (const auto& c : commands) {
    if (!c.name.empty() && !args.empty() && args.front() == c.name) {
      return c.run(fixdesk::cli::Args(args.begin() + 1, args.end()));
    }
  }
  for (const auto& c : commands) {
    if (c.name.empty()) return c.run(args);
  }
  return 2;
}
