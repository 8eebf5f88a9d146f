#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace fixdesk::platform {

// What the program keeps between runs besides the known hosts. The admin password is not here:
// it is a secret (see admin_password.h).
struct Settings {
  std::string adminUser;
  std::string serviceDigest;                // bcrypt, "$2a$" form
  std::string defaultHostName = "velorin";  // the name appliances answer to on the local network
};

// The user's folder for our files: $XDG_CONFIG_HOME/fixdesk, else ~/.config/fixdesk.
std::filesystem::path configDir();

std::filesystem::path knownHostsPath(const std::filesystem::path& dir);

// The shipped defaults overlaid by the user's settings file in dir, when there is one.
base::Result<Settings> loadSettings(const std::filesystem::path& dir);
// Written with mode 0600; the folder is made when missing.
base::Result<> saveSettings(const std::filesystem::path& dir, const Settings& settings);

}  // namespace fixdesk::platform
