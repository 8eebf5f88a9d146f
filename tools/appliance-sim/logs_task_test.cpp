/*
 * Checks the task rules on plain values, with no thread, server or file: the answers to successive
 * polls, the reply document under the faults, and the limits of a settings patch.
 */
#include "logs_task.h"

#include <gtest/gtest.h>

namespace fixdesk::sim {
namespace {

// Takes the task by value, so the poll count grows in the copy and the caller's task stays
// unpolled.
std::vector<std::string> statuses(LogsTask task, int polls) {
  std::vector<std::string> out;
  for (int i = 0; i < polls; ++i) out.push_back(nextStatus(task));
  return out;
}

TEST(LogsTask, StatusSequences) {
  struct Case {
    int inProgress;
    std::string outcome;
    bool built;
    std::vector<std::string> want;
  };
  // The rows with an extra read after the end show that the outcome is repeated. The ERROR row
  // ends although nothing was built, while the last row would stay in progress for as long as it
  // is polled.
  const std::vector<Case> cases = {
      {2, "SUCCESS", true, {"IN_PROGRESS", "IN_PROGRESS", "SUCCESS", "SUCCESS"}},
      {0, "SUCCESS", true, {"SUCCESS"}},
      {1, "ERROR", false, {"IN_PROGRESS", "ERROR", "ERROR"}},
      {1, "success", true, {"IN_PROGRESS", "success"}},
      // A bundle still being written keeps the task in progress.
      {1, "SUCCESS", false, {"IN_PROGRESS", "IN_PROGRESS", "IN_PROGRESS"}},
  };
  for (const auto& c : cases) {
    LogsTask task;
    task.settings.inProgressPolls = c.inProgress;
    task.settings.outcome = c.outcome;
    task.built = c.built;
    // The length of the wanted list is also the number of polls made.
    EXPECT_EQ(statuses(task, static_cast<int>(c.want.size())), c.want) << c.outcome << " " << c.inProgress;
  }
  LogsTask failed;
  // Three "IN_PROGRESS" answers would still be left, yet the build error ends the task on the
  // first read.
  failed.settings.inProgressPolls = 3;
  failed.buildError = "disk full";
  EXPECT_EQ(nextStatus(failed), "ERROR");
}

TEST(LogsTask, OnlyASuccessNamesTheBundleUnlessTheFaultSaysOtherwise) {
  LogsTask task;
  task.id = "ab12";
  task.fileName = "logs.tar.gz";
  task.path = "/var/tmp/x/logs.tar.gz";
  // nlohmann::json sorts object keys by default, so the dumped text is in alphabetical order, not
  // in the order taskDocument lists them.
  EXPECT_EQ(taskDocument(task, "IN_PROGRESS").dump(),
            R"({"absolute_file_name":"","file_name":"","status":"IN_PROGRESS","task_id":"ab12"})");
  EXPECT_EQ(taskDocument(task, "SUCCESS")["absolute_file_name"], "/var/tmp/x/logs.tar.gz");
  EXPECT_EQ(taskDocument(task, "success")["file_name"], "logs.tar.gz");
  task.settings.fault = "no_file";
  EXPECT_EQ(taskDocument(task, "SUCCESS")["absolute_file_name"], "");
  // Replaces the earlier fault, as a task has one at a time.
  task.settings.fault = "no_task_id";
  EXPECT_EQ(taskDocument(task, "IN_PROGRESS")["task_id"], "");
}

TEST(LogsTask, PatchChecksItsMembers) {
  LogsSettings s;
  std::string error;
  EXPECT_FALSE(patchLogs(s, {{"logs_outcome", "DONE"}}, error));
  // One byte over the limit is refused, while the accepted patch below uses the limit itself.
  EXPECT_FALSE(patchLogs(s, {{"logs_bundle_bytes", kMaxBundleBytes + 1}}, error));
  EXPECT_FALSE(patchLogs(s, {{"logs_in_progress_polls", -1}}, error));
  EXPECT_FALSE(patchLogs(s, {{"logs_fault", "slow"}}, error));
  ASSERT_TRUE(patchLogs(s, {{"logs_outcome", "success"}, {"logs_bundle_bytes", kMaxBundleBytes}}, error)) << error;
  EXPECT_EQ(s.outcome, "success");
  EXPECT_EQ(s.bundleBytes, kMaxBundleBytes);
}

}  // namespace
}  // namespace fixdesk::sim
