/*
 * Checks loading and saving against real files, in a temporary folder made for each test and
 * removed after it.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace fixdesk::platform {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fixdesk-settings-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Keeps the permission bits and drops the file type. The zeroed struct makes a failed stat read
  // as mode 0, which no expectation accepts.
  static unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }

  std::filesystem::path dir_;
};

TEST_F(SettingsTest, DefaultsWithoutUserFile) {
  auto s = loadSettings(dir_ / "missing");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->adminUser, "velorinadmin");
  // A bcrypt text has 7 characters of prefix, 22 of salt and 31 of hash, 60 in all.
  EXPECT_EQ(s->serviceDigest.size(), 60u);
  EXPECT_TRUE(s->serviceDigest.starts_with("$2a$10$"));
}

TEST_F(SettingsTest, SavedSettingsOverlayDefaultsPrivately) {
  // The folder "sub" does not exist yet, so this also covers making it.
  ASSERT_TRUE(saveSettings(dir_ / "sub", Settings{.adminUser = "svc", .serviceDigest = "d"}));
  EXPECT_EQ(modeOf(dir_ / "sub" / "settings.json"), 0600u);
  auto s = loadSettings(dir_ / "sub");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->adminUser, "svc");
  EXPECT_EQ(s->serviceDigest, "d");
}

TEST_F(SettingsTest, BrokenUserFileIsAnError) {
  std::ofstream(dir_ / "settings.json") << "{nope";
  auto s = loadSettings(dir_);
  ASSERT_FALSE(s);
  // The message must name the file, so that the user knows which one to mend.
  EXPECT_NE(s.error().message().find("settings.json"), std::string::npos);
}

}  // namespace
}  // namespace fixdesk::platform
