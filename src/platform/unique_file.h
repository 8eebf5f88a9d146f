#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace fixdesk::platform {

// Creates a new, empty file named name in dir and returns its path. Nothing there is replaced: a taken
// name gets " (1)", " (2)" … before its extension. The name comes from outside (an appliance): only a
// plain, visible file name is taken, and a link planted under it is never followed.
base::Result<std::string> createUniqueFile(const std::filesystem::path& dir, const std::string& name);

}  // namespace fixdesk::platform
