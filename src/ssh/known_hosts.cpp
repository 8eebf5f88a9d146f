/*
 * Checks a connected session's host key against its known_hosts file, and edits that file. Both
 * session checks start from libssh's verdict: hostKeyChange just reports, while verifyHostKey also
 * records a first-met key. On a mismatch both go through describeChange, which sets the presented
 * key's fingerprint beside the recorded one. forgetHost needs no session and rewrites the file
 * line by line. It and the recording step in verifyHostKey take turns through KnownHostsLock.
 */
#include "ssh/known_hosts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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

// Gives one part more than there are separators, empty parts included: "a,,b" gives "a", "" and
// "b". For the last part `at` is npos, and substr cuts the huge count down to what is left.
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
    // When nothing follows the marker, the search ends at npos and the line is kept as it is.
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
  // Just the host field is rebuilt; a marker before it and the key after it are copied unchanged.
  return line.substr(0, fieldStart) + kept + line.substr(fieldEnd);
}

using KeyPtr = std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)>;

// "SHA256:" and the unpadded base64 of the key's SHA-256, as OpenSSH prints it.
base::Result<std::string> fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  std::size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) {
    return base::fail("ssh: cannot hash a host key");
  }
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  // Freed before `text` is checked, so the failing path releases the hash too.
  ssh_clean_pubkey_hash(&hash);
  if (!text) return base::fail("ssh: cannot print a host key's fingerprint");
  std::string printed = text;
  ssh_string_free_char(text);
  return printed;
}

// The fingerprint of the key recorded for `name`, preferring one of the presented key's type (the
// one that was compared); "unknown" when the file no longer holds one.
base::Result<std::string> recordedKey(const std::string& knownHosts, const std::string& name, ssh_keytypes_e type) {
  std::ifstream in(knownHosts);
  std::string line, found;
  while (std::getline(in, line)) {
    ssh_knownhosts_entry* entry = nullptr;
    if (ssh_known_hosts_parse_line(name.c_str(), line.c_str(), &entry) != SSH_OK || !entry) continue;
    std::unique_ptr<ssh_knownhosts_entry, decltype(&ssh_knownhosts_entry_free)> owned(entry,
                                                                                      &ssh_knownhosts_entry_free);
    const bool sameType = ssh_key_type(entry->publickey) == type;
    // The first key found serves as a fallback until one of the right type turns up. With an RSA
    // line before an Ed25519 line and an Ed25519 key presented, `found` holds the RSA print first,
    // then is replaced and returned.
    if (!found.empty() && !sameType) continue;
    auto print = fingerprint(entry->publickey);
    if (!print) return base::fail(print.error());
    found = *print;
    if (sameType) return found;
  }
  return found.empty() ? std::string("unknown") : found;
}

base::Result<HostKeyChange> describeChange(ssh_session session, std::string_view address) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return base::fail(ssh_get_error(session));
  // Takes ownership at once, so each later return frees the key.
  const KeyPtr presented(key, &ssh_key_free);
  auto hp = splitHostPort(withDefaultPort(address));
  if (!hp) return base::fail(hp.error());
  char* path = nullptr;
  if (ssh_options_get(session, SSH_OPTIONS_KNOWNHOSTS, &path) != SSH_OK) return base::fail(ssh_get_error(session));
  // libssh allocated the path, so it is copied before being freed.
  const std::string knownHosts = path;
  ssh_string_free_char(path);
  auto recorded = recordedKey(knownHosts, knownHostsName(*hp), ssh_key_type(presented.get()));
  if (!recorded) return base::fail(recorded.error());
  auto presentedPrint = fingerprint(presented.get());
  if (!presentedPrint) return base::fail(presentedPrint.error());
  return HostKeyChange{.address = std::string(address), .recorded = *recorded, .presented = *presentedPrint};
}

}  // namespace

void to_json(base::Json& j, const HostKeyChange& change) {
  j = base::Json{{"address", change.address}, {"recorded", change.recorded}, {"presented", change.presented}};
}

base::Error hostKeyChangedError(const HostKeyChange& change) {
  return base::errorf(
      "host key of {0} has changed (recorded {1}, presented {2}); if the device was reinstalled, forget the old key "
      "with: fixdesk --forget-host {0}",
      change.address, change.recorded, change.presented);
}

base::Result<std::optional<HostKeyChange>> hostKeyChange(ssh_session session, std::string_view address) {
  switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      return std::nullopt;
    case SSH_KNOWN_HOSTS_CHANGED:
    // The host is recorded with a key of another type. This counts as a change, not as a first
    // meeting, since otherwise a new key type would get past the recorded key.
    case SSH_KNOWN_HOSTS_OTHER:
      return describeChange(session, address);
    case SSH_KNOWN_HOSTS_ERROR:
      break;
  }
  return base::fail(ssh_get_error(session));
}

base::Result<void> verifyHostKey(ssh_session session, std::string_view address) {
  switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
      return {};
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND: {
      char* path = nullptr;
      if (ssh_options_get(session, SSH_OPTIONS_KNOWNHOSTS, &path) != SSH_OK) return base::fail(ssh_get_error(session));
      const std::filesystem::path knownHosts = path;
      ssh_string_free_char(path);
      // Taken before libssh writes and held to the end of this block, so a forgetHost running
      // meanwhile cannot rename an older copy of the file over the new key.
      KnownHostsLock lock(knownHosts);
      if (ssh_session_update_known_hosts(session) != SSH_OK) return base::fail(ssh_get_error(session));
      return {};
    }
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
      auto change = describeChange(session, address);
      if (!change) return base::fail(change.error());
      return base::fail(hostKeyChangedError(*change));
    }
    case SSH_KNOWN_HOSTS_ERROR:
      break;
  }
  return base::fail(ssh_get_error(session));
}

// The lock sits on a separate file because forgetHost replaces known_hosts by rename: a lock on
// known_hosts itself would stay with the replaced file. Each lock opens its own descriptor, so
// flock also keeps threads of one process apart. O_CLOEXEC stops a program started meanwhile from
// inheriting the descriptor and prolonging the lock.
KnownHostsLock::KnownHostsLock(const std::filesystem::path& knownHosts)
    : fd_(::open((knownHosts.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  // Blocks until the present holder lets go. A signal restarts the wait; another error ends it
  // without the lock.
  if (fd_)
    while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
}

base::Result<bool> forgetHost(const std::filesystem::path& knownHosts, std::string_view address) {
  auto hp = splitHostPort(withDefaultPort(address));
  if (!hp) return base::fail(hp.error());
  const std::string name = knownHostsName(*hp);

  // Must come before the file is opened for reading, and lasts through the rename.
  KnownHostsLock lock(knownHosts);
  std::ifstream in(knownHosts);
  if (!in) {
    if (errno == ENOENT) return false;
    return base::fail(base::errorf("open {}: {}", knownHosts.string(), std::strerror(errno)));
  }
  bool removed = false;
  std::string kept, line;
  while (std::getline(in, line)) {
    const std::string rest = withoutHost(line, name, removed);
    // An empty `rest` from a non-empty line means its last host was removed, so the line is
    // dropped; lines that were already empty stay.
    if (!rest.empty() || line.empty()) kept += rest + "\n";
  }
  in.close();
  // Without a match the file is not rewritten.
  if (!removed) return false;

  // Written beside, under a name of its own, and renamed over, so a crash never leaves half a file.
  std::string temp = knownHosts.string() + ".XXXXXX";
  // mkostemp fills in the X's in place, so from here on `temp` is the real file name.
  base::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out) return base::fail(base::errorf("write {}: {}", temp, std::strerror(errno)));
  ::fchmod(out.get(), 0600);
  const bool written = ::write(out.get(), kept.data(), kept.size()) == static_cast<ssize_t>(kept.size());
  // The order matters: the descriptor is closed first, and the rename is reached only if both the
  // close and the full write succeeded. Otherwise the old known_hosts stays as it was.
  if (out.reset() != 0 || !written || ::rename(temp.c_str(), knownHosts.c_str()) != 0) {
    // Saved first, as unlink may overwrite errno.
    const int error = errno;
    ::unlink(temp.c_str());
    return base::fail(base::errorf("write {}: {}", knownHosts.string(), std::strerror(error)));
  }
  return true;
}

}  // namespace fixdesk::ssh
