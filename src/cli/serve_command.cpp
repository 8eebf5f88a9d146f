#include <cstdio>

#include <fmt/format.h>

#include "cli/commands.h"
#include "shell/browser_mode.h"

namespace fixdesk::cli {

int runServe(const Args& args) {
  shell::BrowserModeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "--listen" && hasValue) {
      options.listen = args[++i];
    } else if (arg == "--token" && hasValue) {
      options.token = args[++i];
    } else if (arg == "--save-dir" && hasValue) {
      options.saveDir = args[++i];
    } else {
      fmt::print(stderr, "Error: unknown or incomplete option {} (fixdesk --help lists the options)\n", arg);
      return 2;
    }
  }
  auto r = shell::runBrowserMode(options, [](const std::string& url) {
    fmt::print("Browser mode: open {}\n", url);
    std::fflush(stdout);
  });
  if (!r) {
    fmt::print(stderr, "Error: {}\n", r.error().message());
    return 1;
  }
  return 0;
}

}  // namespace fixdesk::cli
