/*
 * Accepts only the admin account, hashing the given password with the salt and method of its
 * stored shadow hash and comparing the results.
 */
#include "login_check.h"

#include <crypt.h>
#include <shadow.h>

#include <array>
#include <cstring>
#include <memory>

namespace fixdesk::sim {

bool checkLogin(const std::string& adminUser, const std::string& user, const std::string& password) {
  if (user != adminUser) return false;
  spwd entry{};
  spwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (getspnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  auto data = std::make_unique<crypt_data>();
  const char* hashed = crypt_r(password.c_str(), found->sp_pwdp, data.get());
  // crypt_r reports failure as null or a string starting with '*', which must not match a shadow
  // field that holds such a string.
  return hashed != nullptr && hashed[0] != '*' && std::strcmp(hashed, found->sp_pwdp) == 0;
}

}  // namespace fixdesk::sim
