/*
 * Runs the settings operations against real files in a fresh temporary folder, so each test starts
 * from the defaults that loading gives when no settings file exists. Results are checked both
 * through the App and by loading the saved file directly. The last test runs two kinds of save at
 * once to show that their read, edit and save steps do not interleave.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/password.h"

namespace fixdesk::app {
namespace {

// The settings ops over a folder of their own, where no desktop secret store answers.
class SettingsOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/fixdesk-settings-ops-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    ::unsetenv("FIXDESK_ADMIN_PASSWORD");
    // The loader and configDir must name the same folder, because settings are read through the
    // first and saved through the second.
    app_ = NewApp([dir = dir_] { return platform::loadSettings(dir); });
    app_->configDir = dir_;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::unique_ptr<App> app_;
};

TEST_F(SettingsOps, TheAdminPasswordGoesInButOnlyItsPlaceComesOut) {
  auto before = app_->ReadSettings().value();
  EXPECT_EQ(before.adminUser, "velorinadmin");
  EXPECT_EQ(before.hostName, "velorin");
  EXPECT_EQ(before.adminPasswordPlace, "none");

  // The refused empty password comes first; the place "file" below is then the work of the second
  // call.
  EXPECT_EQ(app_->SetAdminPassword("").error().message(), kErrPasswordEmpty);
  ASSERT_TRUE(app_->SetAdminPassword("adm1n pw"));
  const base::Json after = app_->ReadSettings().value();
  EXPECT_EQ(after["adminPasswordPlace"], "file");
  EXPECT_EQ(after["adminPasswordWhere"], (dir_ / "admin-password").string() + ", readable only by you");
  // Searches the whole serialized view, so the password turning up in any field fails the test.
  EXPECT_EQ(after.dump().find("adm1n pw"), std::string::npos);
}

TEST_F(SettingsOps, AccountSettingsAreCheckedThenSaved) {
  const struct {
    std::string user, host, error;
  } refused[] = {
      {"", "velorin", kErrAdminUserInvalid},
      {"two words", "velorin", kErrAdminUserInvalid},
      {"admin", "", kErrHostNameInvalid},
      {"admin", "velorin; reboot", kErrHostNameInvalid},
      {"admin", "-velorin", kErrHostNameInvalid},
      {"admin", std::string(254, 'a'), kErrHostNameInvalid},
  };
  // Each row breaks one rule and leaves the other argument valid, so the error shows which check
  // refused it. The 254-character name is one over the limit.
  for (const auto& c : refused) {
    auto r = app_->SaveAccountSettings(c.user, c.host);
    ASSERT_FALSE(r) << c.user << " / " << c.host;
    EXPECT_EQ(r.error().message(), c.error);
  }
  // No settings file existed before the loop, so its absence shows that none of the refused calls
  // saved.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.json"));

  ASSERT_TRUE(app_->SaveAccountSettings("svcadmin", "unit-7.lab"));
  auto saved = platform::loadSettings(dir_).value();
  EXPECT_EQ(saved.adminUser, "svcadmin");
  EXPECT_EQ(saved.defaultHostName, "unit-7.lab");
  EXPECT_TRUE(bcryptMatches("velorin-service", saved.serviceDigest)) << "the service password stays";
}

TEST_F(SettingsOps, TheServicePasswordChangesOnlyWithTheCurrentOne) {
  EXPECT_EQ(app_->ChangeServicePassword("guess", "n3w").error().message(), kErrServicePasswordWrong);
  EXPECT_EQ(app_->ChangeServicePassword("velorin-service", "").error().message(), kErrPasswordEmpty);
  // Both refused changes must leave the old password working.
  EXPECT_TRUE(app_->CheckPassword("velorin-service"));

  ASSERT_TRUE(app_->ChangeServicePassword("velorin-service", "n3w service"));
  EXPECT_TRUE(app_->CheckPassword("n3w service"));
  EXPECT_FALSE(app_->CheckPassword("velorin-service"));
}

// The settings dialog saves its two forms on two workers: neither undoes the other's change, and
// every save finds and leaves the file whole.
TEST_F(SettingsOps, SavesAtTheSameTimeKeepBothChanges) {
  // The worker's 50 saves overlap the password change on the test's own thread; a save built on a
  // stale record would lose either the host name or the digest.
  std::jthread account([this] {
    for (int i = 0; i < 50; ++i) {
      auto saved = app_->SaveAccountSettings("svcadmin", "host-" + std::to_string(i));
      EXPECT_TRUE(saved) << saved.error().message();
    }
  });
  auto changed = app_->ChangeServicePassword("velorin-service", "n3w pass");
  ASSERT_TRUE(changed) << changed.error().message();
  // Joined by hand because the file must be read after the last save, which leaves "host-49".
  account.join();
  auto s = platform::loadSettings(dir_);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->defaultHostName, "host-49");
  EXPECT_TRUE(bcryptMatches("n3w pass", s->serviceDigest));
}

}  // namespace
}  // namespace fixdesk::app
