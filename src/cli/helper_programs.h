#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixdesk::cli {

// Where the program of that name (fixdesk-core, fixdesk-window) is for a program in dir: beside it, as
// in a build tree, else in dir/../libexec/fixdesk, where the installed package keeps it out of PATH.
// Empty when neither holds it.
std::filesystem::path findHelper(const std::filesystem::path& dir, const std::string& program);

// Replaces this process with the program of that name (found as findHelper does, from this program's
// folder), given args after its own path. Returns only when that fails, with the status to end with
// (the error said).
int execHelper(const std::string& program, const std::vector<std::string>& args);

}  // namespace fixdesk::cli
