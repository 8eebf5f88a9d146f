#pragma once

#include <string>

#include "base/error.h"

namespace fixdesk::shell {

// Where browser mode listens. Only loopback addresses: the page's operations must not be reachable
// from the network.
struct ListenAddress {
  std::string host;  // "127.0.0.1", "::1"
  int port = 0;      // 0: the system picks a free port

  // "127.0.0.1:8080", "[::1]:8080"
  std::string hostPort(int actualPort) const;
};

base::Result<ListenAddress> parseListenAddress(const std::string& text);

}  // namespace fixdesk::shell
