// fixdesk-window: the window itself, started by `fixdesk` (without a command) through exec. It is a
// program of its own so that the other commands do not load WebKitGTK and its libraries, which
// cost a tenth of a second or more at every start (a scan's first appliance waited for them).

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "app/app.h"
#include "bridge/operations.h"
#include "platform/settings.h"
#include "window/window.h"

int main(int argc, char** argv) {
  using namespace fixdesk;
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--automation") {
      fmt::print(stderr, "Error: unknown option {} (fixdesk --help lists the options)\n", arg);
      return 2;
    }
    automation = true;
  }
  // The engine's hardware rendering leaves the window blank on some graphics drivers and virtual
  // machines; FIXDESK_HARDWARE_ACCELERATION=1 turns it on. Set before any thread or web process exists.
  const char* hardware = std::getenv("FIXDESK_HARDWARE_ACCELERATION");
  const bool hardwareAcceleration = hardware && std::string(hardware) == "1";
  if (!hardwareAcceleration) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  auto app = app::NewApp([] { return platform::loadSettings(platform::configDir()); });
  auto calls = bridge::operationsOf(*app);
  window::CallWorkers callWorkers;
  // Without a window there is nothing to do; the program still ends normally.
  if (auto r = window::runWindow(*app, calls, callWorkers, {.automation = automation, .hardwareAcceleration = hardwareAcceleration}); !r) {
    fmt::print(stderr, "Error: {}\n", r.error().message());
  }
  // The window is gone and its shutdown hook closed the live sessions. A call may still be running
  // (a 300 s wait, a download frozen half-way), and so may the app's scan and operation watchers:
  // they end with the process, which must not wait for them in destructors. So it ends here,
  // without running any.
  std::fflush(nullptr);
  std::_Exit(0);
}
