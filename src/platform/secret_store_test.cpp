// Run by testing/with-secret-store: a D-Bus session of its own with an unlocked gnome-keyring.

#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/admin_password.h"

namespace fixdesk::platform {
namespace {

// The store entry and the environment variable outlive a single test, so both are cleared before
// and after each one; the folder is new every time.
class AdminPasswordWithSecretStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through testing/with-secret-store";
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char tmpl[] = "/tmp/fixdesk-secret-store-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ::unsetenv("FIXDESK_ADMIN_PASSWORD");
    // A store that does not answer fails the test here, before any expectation depends on it.
    ASSERT_TRUE(clearAdminSecret());
  }
  void TearDown() override {
    ::unsetenv("FIXDESK_ADMIN_PASSWORD");
    (void)clearAdminSecret();
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
};

TEST_F(AdminPasswordWithSecretStore, IsKeptInTheStoreAndNotInAFile) {
  EXPECT_EQ(adminPasswordPlace(dir_), PasswordPlace::none);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next call.
  std::ofstream(dir_ / "admin-password") << "stale\n";  // from a run without the store

  auto stored = storeAdminPassword(dir_, "s3cret pw");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(*stored, PasswordPlace::secretStore);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "admin-password")) << "the stale copy in the clear stays behind";
  EXPECT_EQ(lookupAdminSecret().value(), "s3cret pw");
  EXPECT_EQ(adminPassword(dir_).value(), "s3cret pw");
  EXPECT_EQ(adminPasswordPlace(dir_), PasswordPlace::secretStore);

  // Storing again must replace the first password, not leave it to be found.
  ASSERT_TRUE(storeAdminPassword(dir_, "n3w pw"));
  EXPECT_EQ(adminPassword(dir_).value(), "n3w pw");
  ::setenv("FIXDESK_ADMIN_PASSWORD", "from-env", 1);
  // The variable wins over the password that is still in the store.
  EXPECT_EQ(adminPassword(dir_).value(), "from-env");
  EXPECT_EQ(adminPasswordPlace(dir_), PasswordPlace::environment);
}

}  // namespace
}  // namespace fixdesk::platform
