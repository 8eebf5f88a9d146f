/*
 * Reads, locates and stores one admin password across three places in a fixed order: environment,
 * secret store, then a file in the given directory. Reading and locating share the lookups for the
 * first two. Storing tries to clear the place it did not use, but leaves the environment alone, so
 * a variable set there still wins.
 */
#include "platform/admin_password.h"

#include <cstdlib>
#include <fstream>

#include "platform/private_file.h"
#include "platform/secret_store.h"

namespace fixdesk::platform {
namespace {

constexpr const char* kAdminPasswordEnv = "FIXDESK_ADMIN_PASSWORD";

std::filesystem::path passwordFile(const std::filesystem::path& dir) {
  return dir / "admin-password";
}

// An empty variable counts as unset. The pointer belongs to the environment, so callers copy or
// test it at once.
const char* fromEnvironment() {
  const char* env = std::getenv(kAdminPasswordEnv);
  return env && *env ? env : nullptr;
}

// A failed lookup and a store without the password both come out empty, which lets the file be
// tried.
std::optional<std::string> fromStore() {
  auto found = lookupAdminSecret();
  return found ? *found : std::nullopt;
}

}  // namespace

base::Result<std::string> adminPassword(const std::filesystem::path& dir) {
  if (const char* env = fromEnvironment()) return std::string(env);
  if (auto stored = fromStore()) return *stored;
  std::ifstream in(passwordFile(dir));
  if (!in) return base::fail(kErrNoAdminPassword);
  std::string password;
  // Only the first line counts; getline drops the newline that storing appends.
  std::getline(in, password);
  return password;
}

PasswordPlace adminPasswordPlace(const std::filesystem::path& dir) {
  if (fromEnvironment()) return PasswordPlace::environment;
  if (fromStore()) return PasswordPlace::secretStore;
  std::error_code ec;
  return std::filesystem::exists(passwordFile(dir), ec) ? PasswordPlace::file : PasswordPlace::none;
}

base::Result<PasswordPlace> storeAdminPassword(const std::filesystem::path& dir, const std::string& password) {
  if (storeAdminSecret(password)) {
    std::error_code ec;
    // The result is ignored: a leftover file loses to the store on reading.
    std::filesystem::remove(passwordFile(dir), ec);
    return PasswordPlace::secretStore;
  }
  // The file is written first, so a failed write returns before any older secret is cleared.
  if (auto written = writePrivateFile(passwordFile(dir), password + "\n"); !written) return base::fail(written.error());
  // An older copy in a store that refused this one would win on reading.
  (void)clearAdminSecret();
  return PasswordPlace::file;
}

std::string describe(PasswordPlace place, const std::filesystem::path& dir) {
  switch (place) {
    case PasswordPlace::environment:
      return std::string("the environment (") + kAdminPasswordEnv + ")";
    case PasswordPlace::secretStore:
      return "the desktop's secret store";
    case PasswordPlace::file:
      return passwordFile(dir).string() + ", readable only by you";
    case PasswordPlace::none:
      break;
  }
  return "nowhere";
}

}  // namespace fixdesk::platform
