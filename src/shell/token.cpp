/*
 * Makes random tokens, compares a given token with the expected one, and vets tokens from outside.
 * readTokenFile settles only what the file's one line is; which characters may be in it is left to
 * checkToken.
 */
#include "shell/token.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include <fmt/format.h>

namespace fixdesk::shell {

std::string randomToken() {
  std::random_device random;  // the kernel's generator
  std::string token;
  // Each 32-bit draw is padded to eight digits, so 0x1f keeps its leading zeros and the token is
  // 64 characters long.
  for (int i = 0; i < 8; ++i) token += fmt::format("{:08x}", random());
  return token;
}

bool tokensEqual(std::string_view given, std::string_view expected) {
  // An empty expected token matches nothing, not even an empty given one.
  if (expected.empty() || given.size() != expected.size()) return false;
  unsigned char diff = 0;
  // Differing bits gather in diff with no early exit, so the place of the first wrong byte does
  // not change the work.
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

base::Result<void> checkToken(std::string_view token) {
  if (token.empty()) return base::fail("the token must not be empty");
  const bool printable = std::ranges::all_of(token, [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  if (!printable || token.front() == ' ' || token.back() == ' ') {
    return base::fail("the token must be printable ASCII, without spaces at its ends");
  }
  return {};
}

base::Result<std::string> readTokenFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail(fmt::format("cannot read the token file {}", path.string()));
  std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Newline first, then carriage return: "abc\r\n" loses both, while "abc\n\n" keeps one newline
  // and is refused below.
  if (token.ends_with('\n')) token.pop_back();
  if (token.ends_with('\r')) token.pop_back();
  if (token.empty()) return base::fail(fmt::format("the token file {} is empty", path.string()));
  if (token.find_first_of("\r\n") != std::string::npos) {
    return base::fail(fmt::format("the token file {} holds more than one line", path.string()));
  }
  return token;
}

}  // namespace fixdesk::shell
