/*
 * Runs the password commands on a temporary configuration folder, with std::cin fed from a string,
 * and reads back what they stored. The environment is changed for the whole process, so the
 * fixture sets it before each test. The last test needs no fixture: it checks the settings given
 * for a folder that does not exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "app/password.h"
#include "cli/commands.h"
#include "platform/admin_password.h"
#include "platform/settings.h"

namespace fixdesk::cli {
namespace {

class PasswordCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fixdesk-cli-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::unsetenv("FIXDESK_ADMIN_PASSWORD");
    // No desktop secret store here: the admin password goes to its file.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    saved_ = std::cin.rdbuf();
  }
  void TearDown() override {
    std::cin.rdbuf(saved_);
    std::cin.clear();
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  int runWithInput(int (*command)(const Args&), const std::string& input) {
    std::istringstream in(input);
    // Setting the buffer also clears the stream's error state, so a second run in one test can
    // read again. It must be put back before in is destroyed.
    std::cin.rdbuf(in.rdbuf());
    int rc = command({});
    std::cin.rdbuf(saved_);
    return rc;
  }

  std::filesystem::path dir_;
  std::streambuf* saved_ = nullptr;
};

TEST_F(PasswordCommands, ServicePasswordReplacesTheDigest) {
  ASSERT_EQ(runWithInput(runSetServicePassword, "n3w service\n"), 0);
  auto settings = platform::loadSettings(platform::configDir()).value();
  EXPECT_TRUE(app::bcryptMatches("n3w service", settings.serviceDigest));
  // A setting the command does not touch still has its default.
  EXPECT_EQ(settings.adminUser, "velorinadmin");
  EXPECT_EQ(runWithInput(runSetServicePassword, "\n"), 1);  // an empty password is refused
  // The refusal comes before the settings are saved, so the earlier password still matches.
  EXPECT_TRUE(app::bcryptMatches("n3w service", platform::loadSettings(platform::configDir())->serviceDigest));
}

TEST_F(PasswordCommands, AdminPasswordStoredForThisUserOnly) {
  // Both the carriage return and the newline are cut off, as the next check shows.
  ASSERT_EQ(runWithInput(runSetAdminPassword, "admin pw\r\n"), 0);
  EXPECT_EQ(platform::adminPassword(platform::configDir()).value(), "admin pw");
  struct stat st {};
  ::stat((platform::configDir() / "admin-password").c_str(), &st);
  // The mask picks the group and other bits: mode 0600 gives 0, while 0644 would give 044.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(ShippedSettings, DefaultServicePasswordMatchesShippedDigest) {
  ::unsetenv("XDG_CONFIG_HOME");
  auto settings = platform::loadSettings("/nonexistent").value();
  EXPECT_TRUE(app::bcryptMatches("velorin-service", settings.serviceDigest));
}

}  // namespace
}  // namespace fixdesk::cli
