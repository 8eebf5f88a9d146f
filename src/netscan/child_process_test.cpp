/*
 * Runs real commands through runChild to pin down argument passing, exit statuses and the time
 * limit, so printf, false and sleep must be found in PATH.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "netscan/child_process.h"

namespace fixdesk::netscan {
namespace {

using namespace std::chrono_literals;

TEST(RunChild, ArgumentsReachTheCommandUnchangedWithoutAShell) {
  auto out = runChild({"printf", "%s|", "a b", "$(echo no)", "'; true"});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->exitStatus, 0);
  EXPECT_EQ(out->stdoutText, "a b|$(echo no)|'; true|");
}

TEST(RunChild, ExitStatusMissingCommandAndTimeLimit) {
  auto failed = runChild({"false"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->exitStatus, 1);

  EXPECT_FALSE(runChild({"fixdesk-no-such-command"}));

  const auto start = base::Clock::now();
  auto slow = runChild({"sleep", "10"}, 100ms);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message(), "sleep: timed out");
  // Two seconds lies far below the sleep's ten, so passing shows the call did not wait for the
  // child.
  EXPECT_LT(base::Clock::now() - start, 2s);
}

}  // namespace
}  // namespace fixdesk::netscan
