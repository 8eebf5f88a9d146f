#include <cstdio>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/helper_programs.h"

namespace fixdesk::cli {

int runWindow(const Args& args) {
#ifdef FIXDESK_HAS_WINDOW
  // The window is the program beside this one (see window_main.cpp); it checks the options.
  return execHelper("fixdesk-window", args);
#else
  for (const auto& arg : args) {
    if (arg != "--automation") {
      fmt::print(stderr, "Error: unknown option {} (fixdesk --help lists the options)\n", arg);
      return 2;
    }
  }
  fmt::print(stderr, "Error: this build has no window (fixdesk --serve serves the page to a browser)\n");
  return 0;
#endif
}

}  // namespace fixdesk::cli
