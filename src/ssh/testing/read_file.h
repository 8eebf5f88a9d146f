#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fixdesk::ssh::testing {

// The file's bytes, empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace fixdesk::ssh::testing
