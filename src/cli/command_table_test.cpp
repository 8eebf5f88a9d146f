/*
 * Runs the version command as allCommands offers it, which covers both its table entry and its
 * function, and checks that the help lists it.
 */
#include "cli/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/commands.h"

namespace fixdesk::cli {
namespace {

TEST(VersionOption, PrintsTheVersionAndIsListedInTheHelp) {
  const auto commands = allCommands();
  const auto version = std::ranges::find(commands, "--version", &Command::name);
  ASSERT_NE(version, commands.end());
  testing::internal::CaptureStdout();
  EXPECT_EQ(version->run({}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "fixdesk " FIXDESK_VERSION "\n");

  testing::internal::CaptureStdout();
  printHelp();
  // The newlines and the indent make this match a whole usage line.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\n  fixdesk --version\n"), std::string::npos);
}

}  // namespace
}  // namespace fixdesk::cli
