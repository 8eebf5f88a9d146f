#include <gtest/gtest.h>

#include "cli/commands.h"

namespace fixdesk::cli {
namespace {

// A token on the command line would show in every local user's process list.
TEST(Serve, RefusesATokenGivenAsAnArgument) {
  const struct {
    Args args;
    std::string error;
  } cases[] = {
      {{"--token", "secret"},
       "Error: --token is not accepted, as every local user could read it; put the token in "
       "FIXDESK_TOKEN or in a file named with --token-file\n"},
      {{"--token-file", "/nonexistent/token"}, "Error: cannot read the token file /nonexistent/token\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const int status = runServe(c.args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error);
    EXPECT_EQ(status, 2);
  }
}

}  // namespace
}  // namespace fixdesk::cli
