// The appliance's journalctl as the PC runs it over SSH: the last lines, then new ones as they are
// written. Start through `scripts/lan exec`.

#include "base/context.h"
#include "ssh_bed_test_util.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;

// Each journal line ends in a newline, so a line received only in part is not counted yet.
std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

using JournalLanTest = SshBedTest;

TEST_F(JournalLanTest, PrintsTheLastLinesOnTheAdminsPath) {
  // The backlog of 1000 lines is there from the start, so both counts can be met with no new lines
  // coming.
  ctl(R"({"journal_rate":0})");
  auto conn = connect();
  ASSERT_TRUE(conn);
  const auto three = exec(*conn, "journalctl -n 3");
  EXPECT_EQ(lines(three), 3u) << three;
  EXPECT_NE(three.find(" velorin "), std::string::npos) << three;
  EXPECT_EQ(lines(exec(*conn, "journalctl --no-pager -n 200")), 200u);
}

TEST_F(JournalLanTest, TheAppliancesOwnWorkShowsInIt) {
  // Rate 0 keeps generated lines from pushing the event out of the last five.
  ctl(R"({"journal_rate":0,"logs_bundle_bytes":1000})");
  auto conn = connect();
  ASSERT_TRUE(conn);
  const auto task = nlohmann::json::parse(exec(*conn, "curl -s -X POST http://localhost:12000/system/logs/create"));
  const auto recent = exec(*conn, "journalctl -n 5");
  EXPECT_NE(recent.find("log collection " + task["task_id"].get<std::string>() + " started\n"), std::string::npos)
      << recent;
}

TEST_F(JournalLanTest, FollowsUnderSudoWithTheBacklogFirstThenNewLines) {
  // At 40 lines a second the twenty lines beyond the backlog take about half a second, well within
  // the 10 s deadline.
  ctl(R"({"journal_rate":40})");
  auto conn = connect();
  ASSERT_TRUE(conn);
  auto stream = conn->StreamCommandSudo("journalctl -f -n 200");
  ASSERT_TRUE(stream) << stream.error().message();
  std::string seen;
  auto [ctx, cancel] = base::withTimeout(base::Context::background(), 10s);
  // 220 is more than the 200 asked for with -n, so the backlog alone cannot end the loop.
  while (lines(seen) < 220) {
    auto chunk = (*stream)->Output().recv(ctx);  // ends with the session or the deadline
    if (!chunk) break;
    seen += *chunk;
  }
  EXPECT_GE(lines(seen), 220u) << seen.substr(0, 500);
  EXPECT_NE(seen.find(" velorin "), std::string::npos) << "the appliance's own journal";
  EXPECT_EQ(seen.find("sudo"), std::string::npos) << "no prompt or complaint in the output";
  ASSERT_TRUE((*stream)->Close());
  // Drains what was still on its way when the stream was closed, under the same deadline.
  while ((*stream)->Output().recv(ctx)) {
  }
}

}  // namespace
}  // namespace fixdesk::sim
