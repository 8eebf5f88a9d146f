/*
 * Starts and stops the program's browser mode. start checks the address, token and save folder,
 * hands the app a UI context that emits into the event hub, then starts the HTTP server on the
 * same hub and returns the page's URL. stop ends the server before the app's shutdown hook.
 * StopSignals lets the entry point wait for SIGINT or SIGTERM between the two.
 */
#include "shell/browser_mode.h"

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/browser_server.h"
#include "shell/browser_ui_context.h"
#include "shell/listen_address.h"
#include "shell/token.h"

namespace fixdesk::shell {
namespace {

// A reload's page listens again within a few seconds.
constexpr std::chrono::milliseconds kPageGoneGrace{10'000};

// Keeps letters, digits and - _ . ~ and writes other bytes as % and two hex digits: "a b/c"
// becomes "a%20b%2Fc". The bytes are taken as unsigned because isalnum is undefined for negative
// values.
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
  // A given token wins even when it is empty: it is then refused below, not replaced by the
  // environment's or a random one.
  if (given) {
    token = *given;
  } else if (const char* env = std::getenv("FIXDESK_TOKEN")) {
    token = env;
  } else {
    token = randomToken();
  }
  if (auto valid = checkToken(token); !valid) return base::fail(valid.error());
  return token;
}

}  // namespace

BrowserMode::BrowserMode(app::App& app, const bridge::Dispatcher& calls)
    : app_(app), calls_(calls), events_(std::make_shared<EventHub>()) {}

// Defined here because BrowserServer is an incomplete type in the header, and unique_ptr needs the
// full type to delete it.
BrowserMode::~BrowserMode() = default;

base::Result<std::string> BrowserMode::start(const BrowserModeOptions& options) {
  auto address = parseListenAddress(options.listen);
  if (!address) return base::fail(address.error());
  auto token = chooseToken(options.token);
  if (!token) return base::fail(token.error());
  // The last check before the app is started, so refused options leave it untouched.
  if (!std::filesystem::is_directory(options.saveDir)) {
    return base::fail(fmt::format("save folder {} does not exist", options.saveDir.string()));
  }
  app_.startup(std::make_shared<BrowserUiContext>(events_, options.saveDir));
  // Sessions belong to the page that opened them; once no page has listened for a while, nobody will
  // read them again.
  events_->whenPagesGone(kPageGoneGrace, [&app = app_] { app.shutdown(); });
  server_ = std::make_unique<BrowserServer>(calls_, *events_, *token);
  auto port = server_->start(*address);
  if (!port) return base::fail(port.error());
  // Uses the port the server reports, since the requested one may be 0.
  return fmt::format("http://{}/#token={}", address->hostPort(*port), percentEncoded(*token));
}

void BrowserMode::stop() {
  // There is no server if start was not called or refused its options.
  if (server_) server_->stop();
  app_.shutdown();
}

StopSignals::StopSignals() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  // Threads inherit the mask of the thread that creates them, which is why this must come first.
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void StopSignals::wait() {
  // sigwait takes a pending signal too, so one that arrived before this call still ends the wait.
  int received = 0;
  sigwait(&signals_, &received);
}

}  // namespace fixdesk::shell
