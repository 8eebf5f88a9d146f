#pragma once

#include "app/app.h"
#include "base/error.h"
#include "bridge/dispatcher.h"

namespace fixdesk::window {

struct WindowOptions {
  // Lets a WebDriver session (WebKitWebDriver) drive the window, for tests.
  bool automation = false;
};

// Opens the window with the embedded page bound to the app's operations and runs until it is
// closed. Fails when there is no display.
base::Result<> runWindow(app::App& app, const bridge::Dispatcher& calls, const WindowOptions& options);

}  // namespace fixdesk::window
