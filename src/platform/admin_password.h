#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace fixdesk::platform {

// Where the appliances' admin password comes from.
enum class PasswordPlace {
  none,
  environment,  // FIXDESK_ADMIN_PASSWORD, which wins over a stored one
  secretStore,  // the desktop's secret store
  file,         // dir/admin-password, mode 0600: where no secret store answers
};

inline constexpr const char* kErrNoAdminPassword = "no admin password set (fixdesk --set-admin-password stores one)";

// From FIXDESK_ADMIN_PASSWORD, else the desktop's secret store, else the file in dir.
base::Result<std::string> adminPassword(const std::filesystem::path& dir);
PasswordPlace adminPasswordPlace(const std::filesystem::path& dir);
// Into the desktop's secret store (and the file, a stale copy there, goes), else into the file.
base::Result<PasswordPlace> storeAdminPassword(const std::filesystem::path& dir, const std::string& password);

// The place in words for "stored in …".
std::string describe(PasswordPlace place, const std::filesystem::path& dir);

}  // namespace fixdesk::platform
