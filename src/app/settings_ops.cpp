/*
 * Reads and changes the app's settings for the page, and keeps passwords out of what it hands
 * back. Account details and the service-mode digest share one settings record, so each change to
 * them reads, edits and saves the whole record while holding settingsWrite. The admin password
 * takes a separate path into the platform's password storage, and a read reports just where it is
 * held.
 */
#include <algorithm>
#include <cctype>
#include <mutex>

#include "app/app.h"
#include "app/password.h"
#include "platform/admin_password.h"

namespace fixdesk::app {
namespace {

const char* placeName(platform::PasswordPlace place) {
  switch (place) {
    case platform::PasswordPlace::environment:
      return "environment";
    case platform::PasswordPlace::secretStore:
      return "secretStore";
    case platform::PasswordPlace::file:
      return "file";
    case platform::PasswordPlace::none:
      break;
  }
  return "none";
}

bool validUser(const std::string& user) {
  // The unsigned char parameter matters: isgraph is undefined for a negative char. A space is not
  // a graphic character, so "two words" is refused.
  return !user.empty() && std::ranges::all_of(user, [](unsigned char c) { return std::isgraph(c) != 0; });
}

bool validHostName(const std::string& name) {
  return !name.empty() && name.size() <= 253 && name.front() != '-' && name.front() != '.' &&
         std::ranges::all_of(name, [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '.'; });
}

}  // namespace

void to_json(base::Json& j, const SettingsView& v) {
  j = base::Json{{"adminUser", v.adminUser},
                 {"hostName", v.hostName},
                 {"adminPasswordPlace", v.adminPasswordPlace},
                 {"adminPasswordWhere", v.adminPasswordWhere}};
}

base::Result<SettingsView> App::ReadSettings() const {
  auto s = settings();
  if (!s) return base::fail(s.error());
  // Looked up on each call, so a password stored since the last read shows its new place.
  const auto place = platform::adminPasswordPlace(configDir);
  return SettingsView{.adminUser = s->adminUser,
                      .hostName = s->defaultHostName,
                      .adminPasswordPlace = placeName(place),
                      .adminPasswordWhere = platform::describe(place, configDir)};
}

base::Result<void> App::SaveAccountSettings(const std::string& adminUser, const std::string& hostName) {
  if (!validUser(adminUser)) return base::fail(kErrAdminUserInvalid);
  if (!validHostName(hostName)) return base::fail(kErrHostNameInvalid);
  std::lock_guard lock(settingsWrite);
  // Read inside the lock: a record read earlier could hold a digest that ChangeServicePassword has
  // since replaced, and saving it would bring the old password back.
  auto s = settings();
  if (!s) return base::fail(s.error());
  s->adminUser = adminUser;
  s->defaultHostName = hostName;
  return platform::saveSettings(configDir, *s);
}

base::Result<void> App::SetAdminPassword(const std::string& password) {
  if (password.empty()) return base::fail(kErrPasswordEmpty);
  auto place = platform::storeAdminPassword(configDir, password);
  if (!place) return base::fail(place.error());
  return {};
}

base::Result<void> App::ChangeServicePassword(const std::string& current, const std::string& next) {
  std::lock_guard lock(settingsWrite);
  auto s = settings();
  if (!s) return base::fail(s.error());
  // Checked before the new password, so a wrong current one gives this error even when next is
  // empty.
  if (!bcryptMatches(current, s->serviceDigest)) return base::fail(kErrServicePasswordWrong);
  if (next.empty()) return base::fail(kErrPasswordEmpty);
  auto digest = bcryptDigest(next);
  if (!digest) return base::fail(digest.error());
  s->serviceDigest = *digest;
  return platform::saveSettings(configDir, *s);
}

}  // namespace fixdesk::app
