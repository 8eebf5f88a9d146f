#include "shell/browser_mode.h"

#include <signal.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "app/app.h"
#include "bridge/operations.h"
#include "platform/settings.h"
#include "shell/browser_server.h"
#include "shell/browser_ui_context.h"
#include "shell/listen_address.h"
#include "shell/token.h"

namespace fixdesk::shell {
namespace {

std::string percentEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

base::Result<std::string> chooseToken(const std::optional<std::string>& given) {
  std::string token;
  if (given) {
    token = *given;
  } else if (const char* env = std::getenv("FIXDESK_TOKEN")) {
    token = env;
  } else {
    token = randomToken();
  }
  if (token.empty()) return base::fail("the token must not be empty");
  return token;
}

}  // namespace

base::Result<> runBrowserMode(const BrowserModeOptions& options,
                              const std::function<void(const std::string&)>& announce) {
  auto address = parseListenAddress(options.listen);
  if (!address) return base::fail(address.error());
  auto token = chooseToken(options.token);
  if (!token) return base::fail(token.error());
  if (!std::filesystem::is_directory(options.saveDir)) {
    return base::fail(fmt::format("save folder {} does not exist", options.saveDir.string()));
  }

  // Blocked before any thread starts, so that only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  EventHub events;  // outlives the app, whose background tasks may still emit while it goes
  auto app = app::NewApp([] { return platform::loadSettings(platform::configDir()); });
  auto calls = bridge::operationsOf(*app);
  app->startup(std::make_shared<BrowserUiContext>(events, options.saveDir));

  BrowserServer server(calls, events, *token);
  auto port = server.start(*address);
  if (!port) return base::fail(port.error());
  announce(fmt::format("http://{}/#token={}", address->hostPort(*port), percentEncoded(*token)));

  int received = 0;
  sigwait(&stopSignals, &received);
  server.stop();
  app->shutdown();
  return {};
}

}  // namespace fixdesk::shell
