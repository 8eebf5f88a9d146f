/*
 * Removes the recorded host key of one address from the known hosts file in the configuration
 * folder. A wrong argument count, an empty address or an option ends with status 2, a failed
 * removal with 1.
 */
#include <fmt/format.h>

#include "cli/commands.h"
#include "platform/settings.h"
#include "ssh/known_hosts.h"

namespace fixdesk::cli {

int runForgetHost(const Args& args) {
  if (args.size() != 1 || args[0].empty() || args[0].starts_with("-")) {
    fmt::print(stderr, "usage: fixdesk --forget-host ADDRESS\n");
    return 2;
  }
  const auto path = platform::knownHostsPath(platform::configDir());
  auto removed = ssh::forgetHost(path, args[0]);
  if (!removed) {
    fmt::print(stderr, "Error: {}\n", removed.error().message());
    return 1;
  }
  // Finding no recorded key is no error: the status is 0 either way.
  if (*removed) {
    fmt::print("forgot the host key of {}; the next connection records the key it presents\n", args[0]);
  } else {
    fmt::print("no host key recorded for {}\n", args[0]);
  }
  return 0;
}

}  // namespace fixdesk::cli
