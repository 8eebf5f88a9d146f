#include "app/app.h"

#include <chrono>

#include "app/password.h"
#include "ssh/client.h"

namespace fixdesk::app {

using namespace std::chrono_literals;

std::unique_ptr<App> NewApp(std::function<base::Result<platform::Settings>()> loadSettings) {
  auto a = std::make_unique<App>();
  a->registry = device::NewRegistry();
  a->scanner = fromNetscan(netscan::NewScanner());
  a->dial = sshDialer(loadSettings, platform::configDir());
  a->sessions = std::make_shared<session::Manager>();
  a->settings = std::move(loadSettings);
  a->timing = opTiming{.poll = 1s, .grace = 3s, .missBudget = 3, .returnWait = 120s, .returnProbe = 2s};
  // Without a UI context the event is lost, as events before start-up are meant to be.
  a->emit = [app = a.get()](const std::string& name, const std::vector<base::Json>& payload) {
    if (auto ctx = app->uiContext()) ctx->emitEvent(name, payload);
  };
  return a;
}

void App::startup(std::shared_ptr<platform::UiContext> context) {
  std::lock_guard lock(ctxMu_);
  ctx_ = std::move(context);
}

// Only the live sessions: scans, watchers and connections end with the process.
void App::shutdown() {
  if (sessions) sessions->CloseAll();
}

DialFunc sshDialer(std::function<base::Result<platform::Settings>()> loadSettings, std::filesystem::path configDir) {
  return [loadSettings = std::move(loadSettings), configDir = std::move(configDir)](
             const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
    auto settings = loadSettings();
    if (!settings) return base::fail(settings.error());
    auto password = platform::adminPassword(configDir);
    if (!password) return base::fail(password.error());
    ssh::ClientOptions options;
    options.knownHostsPath = platform::knownHostsPath(configDir);
    auto client = ssh::VfSshClient::New(address, ssh::Account{settings->adminUser, *password}, options);
    if (!client) return base::fail(client.error());
    return std::shared_ptr<ssh::Connector>(std::move(*client));
  };
}

std::shared_ptr<platform::UiContext> App::uiContext() const {
  std::lock_guard lock(ctxMu_);
  return ctx_;
}

bool App::CheckPassword(const std::string& password) const {
  if (!settings) return false;
  auto s = settings();
  return s && bcryptMatches(password, s->serviceDigest);
}

std::vector<device::Device> App::ListDevices() const {
  return registry->List();
}

}  // namespace fixdesk::app
