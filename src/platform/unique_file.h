#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace fixdesk::platform {

// Creates a new, empty file named name in dir and returns its path. Nothing there is replaced: a taken
// name gets " (1)", " (2)" … before its extension. The name comes from outside (an appliance): only a
// plain, visible file name is taken, and a link planted under it is never followed.
base::Result<std::string> createUniqueFile(const std::filesystem::path& dir, const std::string& name);

// A new, empty file beside path, under a name of its own: written there and renamed over path once
// complete, so that path never holds half a file.
base::Result<std::string> createPartFile(const std::string& path);

// Removes the part files this process made beside path: for an exit that cannot wait for its
// download to end (Ctrl+C), and leaves other processes' alone.
void removePartFiles(const std::string& path);

}  // namespace fixdesk::platform
