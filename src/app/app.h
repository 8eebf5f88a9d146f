#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/scanner.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/json.h"
#include "device/registry.h"
#include "platform/settings.h"
#include "platform/ui_context.h"
#include "session/manager.h"
#include "ssh/connector.h"

namespace fixdesk::app {

struct opTiming {
  base::Duration poll;
  base::Duration grace;
  std::int64_t missBudget = 0;
  base::Duration returnWait;
  base::Duration returnProbe;
};

using EmitFunc = std::function<void(const std::string& name, const std::vector<base::Json>& payload)>;
using DialFunc = std::function<base::Result<std::shared_ptr<ssh::Connector>>(const std::string& address)>;

// The one object the page talks to. Collaborators are plain fields so that tests can replace each.
class App {
 public:
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Window hooks.
  void startup(std::shared_ptr<platform::UiContext> context);
  void shutdown();

  // Bound operations.
  bool CheckPassword(const std::string& password) const;
  std::vector<device::Device> ListDevices() const;

  std::shared_ptr<platform::UiContext> uiContext() const;

  std::shared_ptr<device::Registry> registry;
  std::shared_ptr<app::scanner> scanner;
  EmitFunc emit;
  std::mutex mu;
  base::CancelFunc scanCancel;                                         // guarded by mu
  std::map<std::string, std::shared_ptr<ssh::Connector>> connections;  // guarded by mu
  DialFunc dial;
  std::shared_ptr<session::Manager> sessions;
  opTiming timing;
  std::function<base::Result<platform::Settings>()> settings;

 private:
  mutable std::mutex ctxMu_;
  std::shared_ptr<platform::UiContext> ctx_;  // guarded by ctxMu_; set once by startup
};

// Settings are read through loadSettings each time they are needed, so a change applies at once.
std::unique_ptr<App> NewApp(std::function<base::Result<platform::Settings>()> loadSettings);

// Dials over SSH with the admin account as the settings and the secret store hold it at that moment.
DialFunc sshDialer(std::function<base::Result<platform::Settings>()> loadSettings, std::filesystem::path configDir);

}  // namespace fixdesk::app
