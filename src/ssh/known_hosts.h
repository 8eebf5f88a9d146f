#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <libssh/libssh.h>

#include "base/error.h"
#include "base/json.h"
#include "base/unique_fd.h"

namespace fixdesk::ssh {

// A host that presents another key than the one recorded for it, as dialled ("10.0.0.5:22"), with
// both keys' SHA256 fingerprints as OpenSSH prints them ("SHA256:…").
struct HostKeyChange {
  std::string address;
  std::string recorded;
  std::string presented;
  bool operator==(const HostKeyChange&) const = default;
};

// {"address", "recorded", "presented"}
void to_json(base::Json& j, const HostKeyChange& change);

// The error New returns for such a host.
base::Error hostKeyChangedError(const HostKeyChange& change);

// The change this connected session meets, if any: none for a known or a first-met key. The session
// must have the known-hosts file set.
base::Result<std::optional<HostKeyChange>> hostKeyChange(ssh_session session, std::string_view address);

// Accepts a known key, records the key of a host met for the first time, refuses anything else.
// The session must be connected and have the known-hosts file set.
base::Result<void> verifyHostKey(ssh_session session, std::string_view address);

// Held while the known_hosts file changes, by every thread and process of the program: a rewrite
// that read the file before another key was recorded would drop that key. The lock is a file beside
// it; without one (a folder that cannot be written) nothing is held.
class KnownHostsLock {
 public:
  explicit KnownHostsLock(const std::filesystem::path& knownHosts);

 private:
  base::UniqueFd fd_;
};

// Removes the recorded key(s) of one address (port 22 when it names none) from a known_hosts file.
// True when something was removed; a missing file holds nothing.
base::Result<bool> forgetHost(const std::filesystem::path& knownHosts, std::string_view address);

}  // namespace fixdesk::ssh
