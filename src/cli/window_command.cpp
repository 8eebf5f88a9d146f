#include <fmt/format.h>

#include "cli/commands.h"

namespace fixdesk::cli {

int runWindow(const Args& args) {
  for (const auto& arg : args) {
    if (arg != "--automation") {
      fmt::print(stderr, "Error: unknown option {} (fixdesk --help lists the options)\n", arg);
      return 2;
    }
  }
  fmt::print(stderr, "Error: this build has no window\n");
  return 0;
}

}  // namespace fixdesk::cli
