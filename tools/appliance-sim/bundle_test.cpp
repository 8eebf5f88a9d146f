/*
 * Builds real archives in a scratch directory and judges them from outside, by file size and with
 * the system's tar, so a mistake in the hand-written tar headers shows up. The failure path is
 * checked too.
 */
#include "bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "netscan/child_process.h"

namespace fixdesk::sim {
namespace {

namespace fs = std::filesystem;

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bundle-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(BundleTest, IsARealTarGzOfTheRequestedSizeThatDoesNotCompressAway) {
  for (const std::int64_t bytes : {0L, 300'000L, 5'000'000L}) {
    const auto path = (dir_ / "logs.tar.gz").string();
    ASSERT_EQ(
        writeBundle(path, {{"journal.log", "Dec 15 line one\nline two °C\n"}, {"system-info.json", "{}\n"}}, bytes, 7),
        "");
    EXPECT_FALSE(fs::exists(path + ".part"));
    const auto size = static_cast<std::int64_t>(fs::file_size(path));
    // Size 0 is exempt because the headers and texts take space even when the binary file is
    // empty. Otherwise the allowance is a thousandth plus 1024 bytes: 1324 for 300000 and 6024 for
    // 5000000.
    if (bytes > 0) {
      EXPECT_NEAR(size, bytes, bytes / 1000 + 1024) << bytes;
    }

    auto listing = netscan::runChild({"tar", "-tzvf", path}, std::chrono::seconds(20));
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->exitStatus, 0);
    EXPECT_NE(listing->stdoutText.find("journal.log"), std::string::npos);
    EXPECT_NE(listing->stdoutText.find("var/log/agent/metrics.bin"), std::string::npos);

    auto journal = netscan::runChild({"tar", "-xzOf", path, "journal.log"}, std::chrono::seconds(20));
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->stdoutText, "Dec 15 line one\nline two °C\n");
  }
}

TEST_F(BundleTest, AnUnwritablePlaceIsAnErrorAndLeavesNothing) {
  // The directory "missing" is never created, so opening the .part file already fails.
  const auto path = (dir_ / "missing" / "logs.tar.gz").string();
  EXPECT_NE(writeBundle(path, {}, 1000, 1), "");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace fixdesk::sim
