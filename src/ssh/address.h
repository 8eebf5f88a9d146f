#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace fixdesk::ssh {

// The address as it is dialled: a host name or IPv4 address gains ":22", a bare IPv6 address
// becomes "[addr]:22", and an address that already carries a port stays as it is.
std::string withDefaultPort(std::string_view address);

struct HostPort {
  std::string host;  // without brackets
  int port = 0;
};

// Splits "host:port" or "[v6]:port".
base::Result<HostPort> splitHostPort(std::string_view address);

}  // namespace fixdesk::ssh
