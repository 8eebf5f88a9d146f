#include <fmt/format.h>

#include "cli/commands.h"
#include "platform/settings.h"

namespace fixdesk::cli {

int runHelp(const Args&) {
  fmt::print("Velorin Fixdesk: finds, recovers and configures Velorin appliances in the local network.\n\n");
  for (const auto& c : allCommands()) fmt::print("  {}\n      {}\n", c.usage, c.summary);
  fmt::print("\nSettings and known hosts live in {}.\n", platform::configDir().string());
  return 0;
}

}  // namespace fixdesk::cli
