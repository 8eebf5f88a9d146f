#pragma once

#include <signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "base/error.h"
#include "bridge/dispatcher.h"
#include "shell/event_hub.h"

namespace fixdesk::shell {

class BrowserServer;

struct BrowserModeOptions {
  std::string listen = "127.0.0.1:0";
  std::optional<std::string> token;  // else FIXDESK_TOKEN, else random
  std::filesystem::path saveDir = ".";
};

// Serves the page and an app's operations over HTTP, and is the app's UI context.
class BrowserMode {
 public:
  BrowserMode(app::App& app, const bridge::Dispatcher& calls);
  // Waits for calls still running: the program's entry point ends the process instead.
  ~BrowserMode();
  BrowserMode(const BrowserMode&) = delete;
  BrowserMode& operator=(const BrowserMode&) = delete;

  // Checks the options, starts serving and gives the page's address with the token in the fragment.
  base::Result<std::string> start(const BrowserModeOptions& options);
  // Closes the event streams and the socket, then runs the app's shutdown hook. Calls still running
  // keep their threads.
  void stop();

 private:
  app::App& app_;
  const bridge::Dispatcher& calls_;
  std::shared_ptr<EventHub> events_;  // shared with the UI context, which the app may outlive us with
  std::unique_ptr<BrowserServer> server_;
};

// SIGINT and SIGTERM, blocked from construction on in this thread and every thread it starts later,
// so that only wait() sees them: make it before any thread starts.
class StopSignals {
 public:
  StopSignals();
  void wait();

 private:
  sigset_t signals_;
};

}  // namespace fixdesk::shell
