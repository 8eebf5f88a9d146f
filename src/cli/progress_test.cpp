/*
 * Checks the progress lines, the summary table and the exit statuses against tables of cases. Two
 * builders make the states: one gives a full operation state with defaults that a case can
 * override, the other the recovery part with its steps. The expected texts are written out in
 * full, so a change of wording in the code must be made here too.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

#include "cli/arguments.h"

namespace fixdesk::cli {
namespace {

using base::Json;

Json state(const std::string& kind, const std::string& phase, Json recovery = Json::object(), Json extra = {}) {
  Json s{{"key", "SN-0001"},
         {"kind", kind},
         {"phase", phase},
         {"outcome", ""},
         {"reason", ""},
         {"factoryReset", true},
         {"branch", "master"},
         {"recovery", std::move(recovery)},
         {"health", Json::object()},
         {"address", "10.0.0.21"},
         {"addressMoved", false}};
  // Fields in extra replace the defaults of the same name; the check leaves the state alone when
  // extra is not an object.
  if (extra.is_object()) s.update(extra);
  return s;
}

// Each pair is the completed flag and the error of one step. The names go by position, so a list
// may have at most three entries.
Json steps(std::vector<std::pair<bool, std::string>> list) {
  Json out = Json::array();
  const char* names[] = {"download", "install", "verify"};
  for (std::size_t i = 0; i < list.size(); ++i) {
    out.push_back({{"name", names[i]}, {"completed", list[i].first}, {"error", list[i].second}});
  }
  return {{"in_progress", true}, {"steps", out}};
}

TEST(ProgressLines, SayWhatChanged) {
  // Three stages of the same recovery, used as before and after: going from oneDone to allDone
  // must report steps 2 and 3 in one call, and oneDone against itself nothing.
  const auto oneDone = steps({{true, ""}, {false, ""}, {false, ""}});
  const auto twoDone = steps({{true, ""}, {true, ""}, {false, ""}});
  const auto allDone = steps({{true, ""}, {true, ""}, {true, ""}});
  const struct {
    Json before, after;
    std::vector<std::string> lines;
  } cases[] = {
      {Json(), state("recover", "starting"), {R"(SN-0001: recover accepted (branch "master", factory reset))"}},
      {state("recover", "starting"),
       state("recover", "running", oneDone),
       {"SN-0001: recovery running", "SN-0001: step 1/3 done: download"}},
      {state("recover", "running", oneDone), state("recover", "running", oneDone), {}},
      {state("recover", "running", oneDone),
       state("recover", "running", allDone),
       {"SN-0001: step 2/3 done: install", "SN-0001: step 3/3 done: verify"}},
      {state("recover", "running", twoDone),
       state("recover", "running", steps({{true, ""}, {true, ""}, {false, "disk full"}})),
       {"SN-0001: step 3/3 failed: verify: disk full"}},
      {state("recover", "running", allDone),
       state("recover", "rebooting", allDone),
       {"SN-0001: restarting after the factory reset, waiting for the device to come back"}},
      {state("recover", "rebooting", allDone),
       state("recover", "finished", allDone,
             {{"outcome", "succeeded"}, {"address", "10.0.0.150"}, {"addressMoved", true}}),
       {"SN-0001: back at 10.0.0.150 (was 10.0.0.21)", "SN-0001: succeeded"}},
      {Json(), state("reboot", "rebooting"), {"SN-0001: reboot sent, waiting for the device to go away and come back"}},
      {state("recover", "running", oneDone),
       state("recover", "finished", oneDone, {{"outcome", "failed"}, {"reason", "lost contact with the device"}}),
       {"SN-0001: failed: lost contact with the device"}},
  };
  for (const auto& c : cases) EXPECT_EQ(progressLines(c.before, c.after), c.lines) << c.after;
}

TEST(SummaryTable, OneAlignedRowPerDevice) {
  auto a = state("recover", "finished", Json::object(), {{"outcome", "succeeded"}, {"address", "10.0.0.150"}});
  auto b = state("recover", "finished", Json::object(),
                 {{"key", "SN-0002"}, {"outcome", "failed"}, {"reason", "lost contact with the device"}});
  // Each column is as wide as its longest cell plus two spaces: SN-0001 has 7 characters, so
  // DEVICE is followed by three. The first row has no reason and must end right after its address,
  // without padding.
  EXPECT_EQ(summaryTable({a, b}),
            "DEVICE   OPERATION  OUTCOME    ADDRESS     REASON\n"
            "SN-0001  recover    succeeded  10.0.0.150\n"
            "SN-0002  recover    failed     10.0.0.21   lost contact with the device\n");
}

// The mixed cases put the deciding outcome at different positions, since the result must not
// depend on the order of the devices. The empty outcome stands for a state without a result and
// counts as failed.
TEST(ExitCodes, FailedOverCancelledOverUnverified) {
  auto outcome = [](const std::string& o) { return Json{{"outcome", o}}; };
  const struct {
    std::vector<Json> finals;
    int code;
  } cases[] = {
      {{outcome("succeeded")}, kExitSucceeded},
      {{outcome("failed")}, kExitFailed},
      {{outcome("unverified")}, kExitUnverified},
      {{outcome("cancelled")}, kExitCancelled},
      {{outcome("succeeded"), outcome("unverified"), outcome("cancelled")}, kExitCancelled},
      {{outcome("cancelled"), outcome("failed"), outcome("unverified")}, kExitFailed},
      {{outcome("")}, kExitFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(combinedExitCode(c.finals), c.code);
}

}  // namespace
}  // namespace fixdesk::cli
