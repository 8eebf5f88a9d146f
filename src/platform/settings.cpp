/*
 * Loads and saves the settings as one JSON object in the user's config folder. Loading applies
 * overlay twice, first with the built-in defaults and then with the user's file, so a key the file
 * leaves out keeps its default. Saving writes all three fields, so after a save the file decides
 * each of them.
 */
#include "platform/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/json.h"
#include "platform/default_settings.h"
#include "platform/private_file.h"

namespace fixdesk::platform {
namespace {

constexpr const char* kSettingsFile = "settings.json";

// Changes only the fields whose keys are present. A value that is not a string throws and becomes
// an error naming origin; fields set before it stay changed, but loadSettings then drops s.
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

}  // namespace

std::filesystem::path configDir() {
  // An empty variable counts as unset, here and for HOME below.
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
  // With no file to open, the defaults stand alone.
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
  return writePrivateFile(dir / kSettingsFile, j.dump(2) + "\n");
}

}  // namespace fixdesk::platform
