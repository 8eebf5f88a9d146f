#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "cli/commands.h"

#ifdef FIXDESK_HAS_WINDOW
#include "app/app.h"
#include "bridge/operations.h"
#include "platform/settings.h"
#include "window/window.h"
#endif

namespace fixdesk::cli {

int runWindow(const Args& args) {
  bool automation = false;
  for (const auto& arg : args) {
    if (arg != "--automation") {
      fmt::print(stderr, "Error: unknown option {} (fixdesk --help lists the options)\n", arg);
      return 2;
    }
    automation = true;
  }
#ifdef FIXDESK_HAS_WINDOW
  auto app = app::NewApp([] { return platform::loadSettings(platform::configDir()); });
  auto calls = bridge::operationsOf(*app);
  window::CallWorkers callWorkers;
  // Without a window there is nothing to do; the program still ends normally.
  if (auto r = window::runWindow(*app, calls, callWorkers, {.automation = automation}); !r) {
    fmt::print(stderr, "Error: {}\n", r.error().message());
  }
  // The window is gone and its shutdown hook closed the live sessions. A call may still be running
  // (a 300 s wait, a download frozen half-way), and so may the app's scan and operation watchers:
  // they end with the process, which must not wait for them in destructors. So it ends here,
  // without running any.
  std::fflush(nullptr);
  std::_Exit(0);
#else
  (void)automation;
  fmt::print(stderr, "Error: this build has no window (fixdesk --serve serves the page to a browser)\n");
  return 0;
#endif
}

}  // namespace fixdesk::cli
