#include "app/app.h"

#include <chrono>

#include "app/password.h"

namespace fixdesk::app {

using namespace std::chrono_literals;

std::unique_ptr<App> NewApp(std::function<base::Result<platform::Settings>()> loadSettings) {
  auto a = std::make_unique<App>();
  a->registry = device::NewRegistry();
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

void App::shutdown() {}

std::shared_ptr<platform::UiContext> App::uiContext() const {
  std::lock_guard lock(ctxMu_);
  return ctx_;
}

bool App::CheckPassword(const std::string& password) const {
  if (!settings) return false;
  auto s = settings();
  return s && bcryptMatches(password, s->serviceDigest);
}

std::vector<device::Device> App::ListDevices() const { return registry->List(); }

}  // namespace fixdesk::app
