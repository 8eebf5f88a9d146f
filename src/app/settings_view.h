#pragma once

#include <string>

#include "base/json.h"

namespace fixdesk::app {

// What the page may know of the settings: never a password, only where the admin password comes from.
struct SettingsView {
  std::string adminUser;
  std::string hostName;
  std::string adminPasswordPlace;  // "none", "environment", "secretStore" or "file"
  std::string adminPasswordWhere;  // that place in words
};
void to_json(base::Json& j, const SettingsView& v);

// Texts the page shows as they are.
inline constexpr const char* kErrAdminUserInvalid = "the admin user name must be one word of visible characters";
inline constexpr const char* kErrHostNameInvalid =
    "the host name may hold only letters, digits, hyphens and dots, up to 253 characters";
inline constexpr const char* kErrPasswordEmpty = "the password is empty";
inline constexpr const char* kErrServicePasswordWrong = "the current service-mode password is wrong";

}  // namespace fixdesk::app
