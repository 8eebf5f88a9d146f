/*
 * Checks the file fallback of the admin password: the fixture gives a fresh directory and a
 * session bus address that leads nowhere, then the password is looked up, stored, read back and
 * overridden by the environment.
 */
#include "platform/admin_password.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace fixdesk::platform {
namespace {

// Where no desktop secret store answers: the password goes to a file only its owner reads.
class AdminPasswordWithoutSecretStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/fixdesk-admin-password-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    ::unsetenv("FIXDESK_ADMIN_PASSWORD");
  }
  // Unsetting the variable keeps a value set by one test from deciding later ones in the same
  // process.
  void TearDown() override {
    ::unsetenv("FIXDESK_ADMIN_PASSWORD");
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
};

TEST_F(AdminPasswordWithoutSecretStore, GoesToAPrivateFileAndTheEnvironmentWins) {
  EXPECT_EQ(adminPasswordPlace(dir_), PasswordPlace::none);
  auto missing = adminPassword(dir_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), kErrNoAdminPassword);

  auto stored = storeAdminPassword(dir_, "s3cret pw");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(*stored, PasswordPlace::file);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "admin-password").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(adminPassword(dir_).value(), "s3cret pw");
  EXPECT_EQ(adminPasswordPlace(dir_), PasswordPlace::file);

  ::setenv("FIXDESK_ADMIN_PASSWORD", "from-env", 1);
  // The file is still there, so this shows the order of lookup, not a missing copy.
  EXPECT_EQ(adminPassword(dir_).value(), "from-env");
  EXPECT_EQ(adminPasswordPlace(dir_), PasswordPlace::environment);
}

}  // namespace
}  // namespace fixdesk::platform
