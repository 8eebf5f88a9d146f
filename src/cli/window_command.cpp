#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/commands.h"

namespace fixdesk::cli {

int runWindow(const Args& args) {
#ifdef FIXDESK_HAS_WINDOW
  // The window is the program beside this one (see window_main.cpp); it checks the options.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    fmt::print(stderr, "Error: cannot find the window program: {}\n", ec.message());
    return 1;
  }
  const std::string program = (self.parent_path() / "fixdesk-window").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  fmt::print(stderr, "Error: cannot start {}: {}\n", program, std::strerror(errno));
  return 1;
#else
  for (const auto& arg : args) {
    if (arg != "--automation") {
      fmt::print(stderr, "Error: unknown option {} (fixdesk --help lists the options)\n", arg);
      return 2;
    }
  }
  fmt::print(stderr, "Error: this build has no window (fixdesk --serve serves the page to a browser)\n");
  return 0;
#endif
}

}  // namespace fixdesk::cli
