#include "ssh/known_hosts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "ssh/address.h"
#include "ssh/options.h"

namespace fixdesk::ssh {
namespace {

// The name OpenSSH's format uses: bare host on the default port, else "[host]:port".
std::string knownHostsName(const HostPort& hp) {
  if (hp.port == kDefaultPort) return hp.host;
  return "[" + hp.host + "]:" + std::to_string(hp.port);
}

std::vector<std::string> splitOn(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(sep, start);
    parts.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The line without `name` in its host list; empty when no host is left.
std::string withoutHost(const std::string& line, const std::string& name, bool& removed) {
  const auto firstNonBlank = line.find_first_not_of(" \t");
  if (firstNonBlank == std::string::npos || line[firstNonBlank] == '#') return line;
  std::size_t fieldStart = firstNonBlank;
  if (line[fieldStart] == '@') {  // a marker such as @revoked comes before the hosts
    fieldStart = line.find_first_not_of(" \t", line.find_first_of(" \t", fieldStart));
    if (fieldStart == std::string::npos) return line;
  }
  const auto fieldEnd = line.find_first_of(" \t", fieldStart);
  if (fieldEnd == std::string::npos) return line;
  std::string kept;
  for (const auto& host : splitOn(std::string_view(line).substr(fieldStart, fieldEnd - fieldStart), ',')) {
    if (host == name) {
      removed = true;
      continue;
    }
    kept += (kept.empty() ? "" : ",") + host;
  }
  if (kept.empty()) return "";
  return line.substr(0, fieldStart) + kept + line.substr(fieldEnd);
}

}  // namespace

base::Error hostKeyChangedError(std::string_view address) {
  return base::errorf(
      "host key of {0} has changed; if the device was reinstalled, forget the old key with: fixdesk --forget-host {0}",
      address);
}

base::Result<void> verifyHostKey(ssh_session session, std::string_view address) {
  switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
      return {};
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      if (ssh_session_update_known_hosts(session) != SSH_OK) return base::fail(ssh_get_error(session));
      return {};
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      return base::fail(hostKeyChangedError(address));
    case SSH_KNOWN_HOSTS_ERROR:
      break;
  }
  return base::fail(ssh_get_error(session));
}

base::Result<bool> forgetHost(const std::filesystem::path& knownHosts, std::string_view address) {
  auto hp = splitHostPort(withDefaultPort(address));
  if (!hp) return base::fail(hp.error());
  const std::string name = knownHostsName(*hp);

  std::ifstream in(knownHosts);
  if (!in) {
    if (errno == ENOENT) return false;
    return base::fail(base::errorf("open {}: {}", knownHosts.string(), std::strerror(errno)));
  }
  bool removed = false;
  std::string kept, line;
  while (std::getline(in, line)) {
    const std::string rest = withoutHost(line, name, removed);
    if (!rest.empty() || line.empty()) kept += rest + "\n";
  }
  in.close();
  if (!removed) return false;

  // Written beside and renamed over, so a crash never leaves half a file.
  const auto temp = knownHosts.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << kept;
    out.flush();
    if (!out) return base::fail(base::errorf("write {}: {}", temp, std::strerror(errno)));
  }
  ::chmod(temp.c_str(), 0600);
  std::error_code ec;
  std::filesystem::rename(temp, knownHosts, ec);
  if (ec) return base::fail(base::errorf("rename {}: {}", temp, ec.message()));
  return true;
}

}  // namespace fixdesk::ssh
