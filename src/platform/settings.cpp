#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "platform/default_settings.h"

namespace fixdesk::platform {
namespace {

constexpr const char* kSettingsFile = "settings.json";
constexpr const char* kAdminPasswordFile = "admin-password";
constexpr const char* kAdminPasswordEnv = "FIXDESK_ADMIN_PASSWORD";

base::Result<> overlay(Settings& s, std::string_view text, const std::string& origin) {
  try {
    auto j = base::Json::parse(text);
    if (!j.is_object()) return base::fail(origin + ": not a JSON object");
    if (j.contains("adminUser")) s.adminUser = j.at("adminUser").get<std::string>();
    if (j.contains("serviceDigest")) s.serviceDigest = j.at("serviceDigest").get<std::string>();
    if (j.contains("defaultHostName")) s.defaultHostName = j.at("defaultHostName").get<std::string>();
  } catch (const base::Json::exception& e) {
    return base::fail(origin + ": " + e.what());
  }
  return {};
}

// Replaces path with content, mode 0600 from the start so the secret is never readable by others.
base::Result<> writePrivate(const std::filesystem::path& path, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return base::fail("creating " + path.parent_path().string() + ": " + ec.message());
  auto tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("writing " + tmp.string() + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return base::fail("writing " + path.string() + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace

std::filesystem::path configDir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "fixdesk";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/root") / ".config" / "fixdesk";
}

std::filesystem::path knownHostsPath(const std::filesystem::path& dir) {
  return dir / "known_hosts";
}

base::Result<Settings> loadSettings(const std::filesystem::path& dir) {
  Settings s;
  if (auto r = overlay(s, defaultSettingsJson(), "default settings"); !r) return base::fail(r.error());
  std::ifstream in(dir / kSettingsFile);
  if (!in) return s;
  std::stringstream text;
  text << in.rdbuf();
  if (auto r = overlay(s, text.str(), (dir / kSettingsFile).string()); !r) return base::fail(r.error());
  return s;
}

base::Result<> saveSettings(const std::filesystem::path& dir, const Settings& settings) {
  base::Json j;
  j["adminUser"] = settings.adminUser;
  j["serviceDigest"] = settings.serviceDigest;
  j["defaultHostName"] = settings.defaultHostName;
  return writePrivate(dir / kSettingsFile, j.dump(2) + "\n");
}

base::Result<std::string> adminPassword(const std::filesystem::path& dir) {
  if (const char* env = std::getenv(kAdminPasswordEnv); env && *env) return std::string(env);
  std::ifstream in(dir / kAdminPasswordFile);
  if (!in) return base::fail("no admin password set (fixdesk --set-admin-password stores one)");
  std::string password;
  std::getline(in, password);
  return password;
}

base::Result<> storeAdminPassword(const std::filesystem::path& dir, const std::string& password) {
  return writePrivate(dir / kAdminPasswordFile, password + "\n");
}

}  // namespace fixdesk::platform
