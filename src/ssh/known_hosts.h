#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <libssh/libssh.h>

#include "base/error.h"

namespace fixdesk::ssh {

// The error New returns when a host presents another key than the one recorded for it.
base::Error hostKeyChangedError(std::string_view address);

// Accepts a known key, records the key of a host met for the first time, refuses anything else.
// The session must be connected and have the known-hosts file set.
base::Result<void> verifyHostKey(ssh_session session, std::string_view address);

// Removes the recorded key(s) of one address (port 22 when it names none) from a known_hosts file.
// True when something was removed; a missing file holds nothing.
base::Result<bool> forgetHost(const std::filesystem::path& knownHosts, std::string_view address);

}  // namespace fixdesk::ssh
