#pragma once

#include "app/app.h"
#include "base/error.h"
#include "bridge/dispatcher.h"
#include "window/call_workers.h"

namespace fixdesk::window {

struct WindowOptions {
  // Lets a WebDriver session (WebKitWebDriver) drive the window, for tests.
  bool automation = false;
  // The engine's hardware rendering; off by default, as it leaves the window blank on some graphics
  // drivers and virtual machines.
  bool hardwareAcceleration = false;
};

// Opens the window with the embedded page bound to the app's operations and runs until it is
// closed; the app's shutdown hook has run by then. Fails when there is no display. The page's calls
// run on callWorkers, which the caller owns: calls may still be blocked when the window has gone,
// and the caller may end the process without waiting for them.
base::Result<> runWindow(app::App& app, const bridge::Dispatcher& calls, CallWorkers& callWorkers,
                         const WindowOptions& options);

}  // namespace fixdesk::window
