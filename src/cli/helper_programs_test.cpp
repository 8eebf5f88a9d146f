/*
 * Checks the search order of findHelper in a temporary tree shaped like an installation, with bin
 * and libexec/fixdesk side by side. The test adds files step by step, so each expectation depends
 * on the files made before it.
 */
#include "cli/helper_programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fixdesk::cli {
namespace {

class FindHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fixdesk-helpers-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(root_ / "libexec" / "fixdesk");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void program(const std::filesystem::path& path, bool executable) {
    // Only the permission bits matter: the file is looked up and never run.
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(path, executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
  }

  std::filesystem::path root_;
};

TEST_F(FindHelper, BesideFirstThenInstalledLibexec) {
  const auto bin = root_ / "bin", libexec = root_ / "libexec" / "fixdesk";
  const auto found = [&](const std::filesystem::path& dir, const char* program) {
    return findHelper(dir, program).string();
  };
  // Both folders exist but are empty, which gives an empty path.
  EXPECT_EQ(found(bin, "fixdesk-core"), "");

  program(libexec / "fixdesk-core", true);
  EXPECT_EQ(found(bin, "fixdesk-core"), (libexec / "fixdesk-core").string());

  program(bin / "fixdesk-core", false);  // not a program: passed over
  EXPECT_EQ(found(bin, "fixdesk-core"), (libexec / "fixdesk-core").string());

  // Rewrites the same file with mode 0755; now the one in bin wins over the one in libexec.
  program(bin / "fixdesk-core", true);
  EXPECT_EQ(found(bin, "fixdesk-core"), (bin / "fixdesk-core").string());

  // The installed fixdesk-core starts the window beside it.
  program(libexec / "fixdesk-window", true);
  // With libexec/fixdesk itself as the starting folder, the first place tried already holds the
  // program.
  EXPECT_EQ(found(libexec, "fixdesk-window"), (libexec / "fixdesk-window").string());
}

}  // namespace
}  // namespace fixdesk::cli
