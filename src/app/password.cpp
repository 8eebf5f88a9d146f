/*
 * Checks a password against a bcrypt digest and makes new digests, both through libcrypt's
 * reentrant calls. A check hashes the password again with the digest itself as the setting,
 * because a digest begins with its scheme, cost and salt, and then compares the two strings. The
 * functions share no state, so several threads may call them at once.
 */
#include "app/password.h"

#include <crypt.h>

#include <memory>

namespace fixdesk::app {
namespace {

constexpr std::size_t kDigestLength = 60;
constexpr int kCost = 10;

bool wellFormed(std::string_view digest) {
  // Anything else may make crypt fall back to another scheme (DES), which must never match.
  return digest.size() == kDigestLength &&
         (digest.starts_with("$2a$") || digest.starts_with("$2b$") || digest.starts_with("$2y$"));
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool bcryptMatches(std::string_view password, std::string_view digest) {
  if (password.empty() || !wellFormed(digest)) return false;
  // c_str() ends at the first NUL for crypt, so "service-pw\0x" would otherwise match the digest
  // of "service-pw".
  if (password.find('\0') != std::string_view::npos) return false;
  auto data = std::make_unique<crypt_data>();
  std::string pw(password), setting(digest);
  const char* out = crypt_rn(pw.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  return out != nullptr && out[0] != '*' && constantTimeEqual(out, digest);
}

base::Result<std::string> bcryptDigest(std::string_view password) {
  if (password.empty()) return base::fail("the password is empty");
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // Given no random bytes, the library takes them from the operating system, so two digests of one
  // password differ.
  if (crypt_gensalt_rn("$2a$", kCost, nullptr, 0, salt, sizeof salt) == nullptr) {
    return base::fail("cannot make a salt");
  }
  auto data = std::make_unique<crypt_data>();
  std::string pw(password);
  const char* out = crypt_rn(pw.c_str(), salt, data.get(), sizeof(crypt_data));
  if (out == nullptr || out[0] == '*') return base::fail("cannot hash the password");
  return std::string(out);
}

}  // namespace fixdesk::app
