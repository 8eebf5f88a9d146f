/*
 * Completes an address with the default port and splits one into host and port, going by brackets
 * and colons without checking the host itself. A bare IPv6 address has to pass withDefaultPort
 * before splitHostPort, which would cut "fe80::1" into host "fe80:" and port 1.
 */
#include "ssh/address.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"
#include "ssh/options.h"

namespace fixdesk::ssh {

std::string withDefaultPort(std::string_view address) {
  const std::string port = ":" + std::to_string(kDefaultPort);
  if (address.starts_with('[')) {
    if (address.ends_with(']')) return std::string(address) + port;
    return std::string(address);
  }
  // One colon is taken as a host with its port, two or more as IPv6 without brackets.
  switch (std::count(address.begin(), address.end(), ':')) {
    case 0:
      return std::string(address) + port;
    case 1:
      return std::string(address);
    default:
      return "[" + std::string(address) + "]" + port;
  }
}

base::Result<HostPort> splitHostPort(std::string_view address) {
  std::string_view host, port;
  if (address.starts_with('[')) {
    const auto close = address.find("]:");
    if (close == std::string_view::npos)
      return base::fail(base::errorf("missing port in address {}", base::quote(address)));
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
  } else {
    const auto colon = address.rfind(':');
    if (colon == std::string_view::npos)
      return base::fail(base::errorf("missing port in address {}", base::quote(address)));
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  int number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // An empty port fails in from_chars, "22x" leaves end short of the text, and 0 is out of range.
  if (ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
    return base::fail(base::errorf("invalid port {} in address {}", base::quote(port), base::quote(address)));
  }
  return HostPort{std::string(host), number};
}

}  // namespace fixdesk::ssh
