#include "shell/token.h"

#include <random>

#include <fmt/format.h>

namespace fixdesk::shell {

std::string randomToken() {
  std::random_device random;  // the kernel's generator
  std::string token;
  for (int i = 0; i < 8; ++i) token += fmt::format("{:08x}", random());
  return token;
}

bool tokensEqual(std::string_view given, std::string_view expected) {
  if (expected.empty() || given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

}  // namespace fixdesk::shell
