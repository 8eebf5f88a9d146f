// Log collection on the recovery agent, driven over SSH with the commands the PC runs, and the
// bundle read back over SFTP. Start through `scripts/lan exec`.

#include <filesystem>

#include "base/text.h"
#include "netscan/child_process.h"
#include "ssh_bed_test_util.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kCreate = "curl -s -X POST http://localhost:12000/system/logs/create";

std::string resultCommand(const std::string& taskId) {
  return "curl -s -G --data-urlencode " + base::shellQuote("task_id=" + taskId) +
         " http://localhost:12000/system/logs/result";
}

class LogsLanTest : public SshBedTest {
 protected:
  // The statuses of result reads until one ends the task (or `most` reads), and the last reply.
  std::vector<std::string> poll(ssh::Connector& conn, const std::string& taskId, json& last, int most = 40) {
    std::vector<std::string> seen;
    for (int i = 0; i < most; ++i) {
      last = json::parse(exec(conn, resultCommand(taskId)), nullptr, false);
      seen.push_back(last.value("status", "?"));
      if (seen.back() != "IN_PROGRESS") break;
      std::this_thread::sleep_for(50ms);  // the PC polls on a ticker too
    }
    return seen;
  }
};

TEST_F(LogsLanTest, CollectsABundleOfTheSetSizeThatTheAdminReadsOverSftp) {
  constexpr std::int64_t kBytes = 30 * 1024 * 1024;
  ctl(R"({"logs_in_progress_polls":2,"logs_outcome":"SUCCESS","logs_bundle_bytes":)" + std::to_string(kBytes) + "}");
  auto conn = connect();
  ASSERT_TRUE(conn);
  const auto created = json::parse(exec(*conn, kCreate), nullptr, false);
  ASSERT_TRUE(created.is_object()) << created;
  const std::string taskId = created.value("task_id", "");
  ASSERT_FALSE(taskId.empty());
  EXPECT_EQ(created["status"], "IN_PROGRESS");

  json last;
  const auto seen = poll(*conn, taskId, last);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "IN_PROGRESS");
  EXPECT_EQ(seen[1], "IN_PROGRESS");
  ASSERT_EQ(seen.back(), "SUCCESS") << last;
  const std::string path = last["absolute_file_name"];
  const std::string name = last["file_name"];
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(path.ends_with("/" + name)) << path;
  EXPECT_TRUE(name.ends_with(".tar.gz"));

  const auto local = dir_ / name;
  auto copied = conn->Download(path, local.string());
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(local)), kBytes, kBytes / 1000.0 + 1024);
  auto listing = netscan::runChild({"tar", "-tzf", local.string()}, 20s);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->exitStatus, 0);
  EXPECT_NE(listing->stdoutText.find("journal.log\n"), std::string::npos) << listing->stdoutText;
}

TEST_F(LogsLanTest, EndsAsToldAndKnowsOnlyItsOwnTasks) {
  auto conn = connect();
  ASSERT_TRUE(conn);
  struct Case {
    std::string outcome;
    std::vector<std::string> want;
    bool file;
  };
  for (const Case& c :
       {Case{"ERROR", {"IN_PROGRESS", "ERROR"}, false}, Case{"success", {"IN_PROGRESS", "success"}, true}}) {
    ctl(R"({"logs_in_progress_polls":1,"logs_bundle_bytes":10000,"logs_outcome":")" + c.outcome + R"("})");
    const auto created = json::parse(exec(*conn, kCreate), nullptr, false);
    json last;
    EXPECT_EQ(poll(*conn, created.value("task_id", ""), last), c.want);
    EXPECT_EQ(last["absolute_file_name"] != "", c.file) << last;
  }
  // A task id with a quote arrives whole, and names no task.
  const auto unknown = json::parse(exec(*conn, resultCommand("it's")), nullptr, false);
  EXPECT_EQ(unknown["error"], "no log collection task it's");
}

}  // namespace
}  // namespace fixdesk::sim
