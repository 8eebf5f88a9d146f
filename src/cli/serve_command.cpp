#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/app.h"
#include "bridge/operations.h"
#include "cli/commands.h"
#include "platform/settings.h"
#include "shell/browser_mode.h"
#include "shell/token.h"

namespace fixdesk::cli {

int runServe(const Args& args) {
  shell::BrowserModeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "--listen" && hasValue) {
      options.listen = args[++i];
    } else if (arg == "--token") {
      fmt::print(stderr,
                 "Error: --token is not accepted, as every local user could read it; put the token in "
                 "FIXDESK_TOKEN or in a file named with --token-file\n");
      return 2;
    } else if (arg == "--token-file" && hasValue) {
      auto token = shell::readTokenFile(args[++i]);
      if (!token) {
        fmt::print(stderr, "Error: {}\n", token.error().message());
        return 2;
      }
      options.token = std::move(*token);
    } else if (arg == "--save-dir" && hasValue) {
      options.saveDir = args[++i];
    } else {
      fmt::print(stderr, "Error: unknown or incomplete option {} (fixdesk --help lists the options)\n", arg);
      return 2;
    }
  }
  shell::StopSignals stopSignals;  // before any thread starts
  auto app = app::NewApp([] { return platform::loadSettings(platform::configDir()); });
  auto calls = bridge::operationsOf(*app);
  shell::BrowserMode browser(*app, calls);
  auto url = browser.start(options);
  if (!url) {
    fmt::print(stderr, "Error: {}\n", url.error().message());
    return 1;
  }
  fmt::print("Browser mode: open {}\n", *url);
  std::fflush(stdout);
  stopSignals.wait();
  browser.stop();
  // Live sessions are closed now. A call may still be running (a 300 s wait, a download frozen
  // half-way), and so may the app's scan and operation watchers: they end with the process, which
  // must not wait for them in destructors. So it ends here, without running any.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace fixdesk::cli
