#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace fixdesk::platform {

// Replaces path with content, mode 0600 from the start so that no one else ever reads it; the folder
// is made when missing.
base::Result<> writePrivateFile(const std::filesystem::path& path, std::string_view content);

}  // namespace fixdesk::platform
