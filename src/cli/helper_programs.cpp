/*
 * Finds a helper program near the running one and replaces the process with it. The search and the
 * error message take their two folders from the same function, so the message names the places
 * really tried.
 */
#include "cli/helper_programs.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fixdesk::cli {
namespace {

constexpr const char* kInstalledHelperDir = "../libexec/fixdesk";  // from /usr/bin

std::array<std::filesystem::path, 2> helperDirs(const std::filesystem::path& dir) {
  // Works on the text alone: /usr/bin becomes /usr/libexec/fixdesk, whether or not that folder
  // exists.
  return {dir, (dir / kInstalledHelperDir).lexically_normal()};
}

}  // namespace

std::filesystem::path findHelper(const std::filesystem::path& dir, const std::string& program) {
  for (const auto& d : helperDirs(dir)) {
    if (auto path = d / program; ::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

int execHelper(const std::string& program, const std::vector<std::string>& args) {
  std::error_code ec;
  const auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) {
    std::fprintf(stderr, "Error: cannot find %s: %s\n", program.c_str(), ec.message().c_str());
    return 1;
  }
  const auto path = findHelper(dir, program);
  if (path.empty()) {
    const auto dirs = helperDirs(dir);
    std::fprintf(stderr, "Error: cannot find %s in %s or %s\n", program.c_str(), dirs[0].c_str(), dirs[1].c_str());
    return 1;
  }
  // The pointers refer to path and args, which must stay unchanged until execv.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A successful exec drops whatever stdio still holds in its buffers.
  std::fflush(nullptr);
  ::execv(path.c_str(), argv.data());
  std::fprintf(stderr, "Error: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace fixdesk::cli
