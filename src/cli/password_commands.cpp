/*
 * Stores the service-mode or the admin password, read as one line from standard input. Both
 * commands first turn away arguments, then read the secret, and end through one function that
 * prints the result and gives the status. The service password is kept as a bcrypt digest in the
 * settings; the admin password goes to the platform's store.
 */
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/password.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/event_inbox.h"
#include "platform/admin_password.h"
#include "platform/settings.h"

namespace fixdesk::cli {
namespace {

// One line from standard input; not echoed when it is a terminal.
std::string readSecretLine(const char* prompt) {
  bool terminal = ::isatty(STDIN_FILENO);
  termios saved{};
  // Ctrl+C at the prompt must not leave the terminal without its echo.
  std::optional<Interrupts> echoBackOnSignal;
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    // Set up before the echo is turned off, so there is no moment in which a signal could end the
    // process with the echo still off. The saved state is copied because the handler runs on
    // another thread.
    echoBackOnSignal.emplace([saved] {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      fmt::print(stderr, "\n");
      exitNow(kExitCancelled);
    });
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    fmt::print(stderr, "{}", prompt);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    fmt::print(stderr, "\n");
  }
  // Input with Windows line ends leaves a carriage return after getline: "pw\r\n" must give "pw".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Neither takes an argument: a password given as one would be read by every local user, and it is
// not repeated in the message either.
std::optional<int> refusedArguments(const char* name, const Args& args) {
  // No value means go on; a value is the status to end with at once, 0 after the help and
  // kExitUsage otherwise.
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    fmt::print("usage: fixdesk {} < password\n\nReads the password from standard input, without echo on a terminal.\n",
               name);
    return 0;
  }
  fmt::print(stderr, "fixdesk {}: takes no arguments; the password comes on standard input\n", name);
  return kExitUsage;
}

int report(const base::Result<>& r, const char* done) {
  if (!r) {
    fmt::print(stderr, "Error: {}\n", r.error().message());
    return 1;
  }
  fmt::print(stderr, "{}\n", done);
  return 0;
}

}  // namespace

int runSetServicePassword(const Args& args) {
  if (auto status = refusedArguments("--set-service-password", args)) return *status;
  auto password = readSecretLine("Service-mode password: ");
  auto digest = app::bcryptDigest(password);
  if (!digest) return report(base::fail(digest.error()), "");
  auto dir = platform::configDir();
  // The whole settings are loaded, one field is changed and all are saved, so the other settings
  // survive. A failed load returns before anything is written.
  auto settings = platform::loadSettings(dir);
  if (!settings) return report(base::fail(settings.error()), "");
  settings->serviceDigest = *digest;
  return report(platform::saveSettings(dir, *settings), "Service-mode password stored.");
}

int runSetAdminPassword(const Args& args) {
  if (auto status = refusedArguments("--set-admin-password", args)) return *status;
  auto password = readSecretLine("Admin password: ");
  if (password.empty()) return report(base::fail("the password is empty"), "");
  const auto dir = platform::configDir();
  auto place = platform::storeAdminPassword(dir, password);
  if (!place) return report(base::fail(place.error()), "");
  // The formatted string lives until the end of this statement, so its pointer stays valid during
  // the call.
  return report({}, fmt::format("Admin password stored in {}.", platform::describe(*place, dir)).c_str());
}

}  // namespace fixdesk::cli
