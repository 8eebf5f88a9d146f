/*
 * Turns a "host:port" text into a ListenAddress and formats one back into text. Parsing cuts at
 * the last colon, drops IPv6 brackets, checks the port and only then the host, so a text wrong in
 * both is refused for its port. hostPort puts the brackets back.
 */
#include "shell/listen_address.h"

#include <arpa/inet.h>

#include <charconv>

#include <fmt/format.h>

namespace fixdesk::shell {
namespace {

bool isLoopback(const std::string& host) {
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

std::string ListenAddress::hostPort(int actualPort) const {
  if (host.find(':') != std::string::npos) return fmt::format("[{}]:{}", host, actualPort);
  return fmt::format("{}:{}", host, actualPort);
}

base::Result<ListenAddress> parseListenAddress(const std::string& text) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return base::fail(fmt::format("listen address {:?} has no port", text));
  ListenAddress a;
  a.host = text.substr(0, colon);
  if (a.host.size() >= 2 && a.host.front() == '[' && a.host.back() == ']') a.host = a.host.substr(1, a.host.size() - 2);
  auto port = text.substr(colon + 1);
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
  // "80x" parses as 80 with end short of the text, so end is checked too.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || a.port < 0 || a.port > 65535) {
    return base::fail(fmt::format("listen address {:?} has no valid port", text));
  }
  if (!isLoopback(a.host)) {
    return base::fail(fmt::format("listen address {:?} is not a loopback address (use 127.0.0.1 or [::1])", text));
  }
  return a;
}

}  // namespace fixdesk::shell
