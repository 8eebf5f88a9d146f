#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace fixdesk::shell {

struct BrowserModeOptions {
  std::string listen = "127.0.0.1:0";
  std::optional<std::string> token;  // else FIXDESK_TOKEN, else random
  std::filesystem::path saveDir = ".";
};

// Serves the page and the core's operations until SIGINT or SIGTERM. announce gets the page's
// address, with the token in the fragment, once the socket listens.
base::Result<> runBrowserMode(const BrowserModeOptions& options,
                              const std::function<void(const std::string&)>& announce);

}  // namespace fixdesk::shell
