#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace fixdesk::platform {

// The desktop's secret store (the Secret Service over D-Bus): one secret, the appliances' admin
// password. An error means no store answered or it refused; the caller falls back to a file.
base::Result<std::optional<std::string>> lookupAdminSecret();
base::Result<> storeAdminSecret(const std::string& password);
base::Result<> clearAdminSecret();

}  // namespace fixdesk::platform
