/*
 * Checks recovery timelines at chosen offsets from a fixed start, then the appliance state's
 * patching, refusals and record of received bodies. The recovery tests never wait: they pass in
 * the time, so boundary moments can be checked to the millisecond.
 */
#include "recovery.h"

#include <gtest/gtest.h>

#include "appliance_state.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;

// Three steps of 100 ms, so the steps end at 300 ms. Both clocks start one hour after their epoch,
// which makes the expected timestamps constant: 01:00:00 on the first day of 1970.
RecoveryRun run(bool factoryReset, std::string failStep = "") {
  return RecoveryRun{.id = 1,
                     .factoryReset = factoryReset,
                     .branch = "master",
                     .steps = {"download", "install", "configure"},
                     .stepMs = 100,
                     .failStep = std::move(failStep),
                     .started = base::TimePoint{} + 1h,
                     .startedWall = WallClock::time_point{} + 1h,
                     .returnedWall = std::nullopt};
}

std::vector<bool> completed(const nlohmann::json& doc) {
  std::vector<bool> out;
  for (const auto& s : doc["steps"]) out.push_back(s["completed"].get<bool>());
  return out;
}

TEST(Recovery, StepsCompleteOneByOneThenTheRecoveryEnds) {
  auto r = run(false);
  auto at = [&](auto offset) { return recoveryDocument(r, r.started + offset); };
  EXPECT_EQ(completed(at(0ms)), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(at(0ms)["in_progress"]);
  EXPECT_TRUE(at(0ms)["finished_at"].is_null());
  EXPECT_EQ(completed(at(150ms)), (std::vector<bool>{true, false, false}));
  // One millisecond before the end the third step is still open; at exactly 300 ms it counts as
  // completed.
  EXPECT_TRUE(at(299ms)["in_progress"]);
  const auto done = at(300ms);
  EXPECT_EQ(completed(done), (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(done["in_progress"]);
  EXPECT_EQ(done["error"], "");
  EXPECT_EQ(done["started_at"], "1970-01-01T01:00:00.000Z");
  EXPECT_EQ(done["finished_at"], "1970-01-01T01:00:00.300Z");
}

TEST(Recovery, AFailingStepEndsItWithAnError) {
  auto r = run(true, "install");
  // At 250 ms two step times have passed, so the second step has failed. The finish time stays at
  // 200 ms, when it failed, not when it was asked for.
  const auto doc = recoveryDocument(r, r.started + 250ms);
  EXPECT_FALSE(doc["in_progress"]);
  EXPECT_EQ(completed(doc), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(doc["steps"][1]["error"], "simulated failure");
  EXPECT_EQ(doc["error"], "step install failed: simulated failure");
  EXPECT_EQ(doc["finished_at"], "1970-01-01T01:00:00.200Z");
}

TEST(Recovery, AFactoryResetStaysInProgressUntilTheApplianceIsBack) {
  auto r = run(true);
  // Long after the last step the reset is still in progress, because returnedWall is unset.
  EXPECT_TRUE(recoveryDocument(r, r.started + 10s)["in_progress"]);
  EXPECT_TRUE(progressAt(r, r.started + 10s).stepsDone);
  // Once set, the return time is the finish time, instead of the end of the steps.
  r.returnedWall = r.startedWall + 12s;
  const auto doc = recoveryDocument(r, r.started + 12s);
  EXPECT_FALSE(doc["in_progress"]);
  EXPECT_EQ(doc["finished_at"], "1970-01-01T01:00:12.000Z");
}

TEST(ApplianceState, PatchRejectsUnknownMembersAndBadValues) {
  ApplianceState s;
  std::string error;
  // A misspelt member is refused rather than ignored, so a typing error in a patch does not pass
  // unnoticed.
  EXPECT_FALSE(applyPatch(s, {{"step_sm", 5}}, error));
  EXPECT_FALSE(applyPatch(s, {{"rebooting", true}}, error));
  EXPECT_FALSE(applyPatch(s, {{"reboot_ms", -1}}, error));
  EXPECT_FALSE(applyPatch(s, {{"fail_step", "nope"}}, error));
  EXPECT_FALSE(applyPatch(s, {{"return_address", "10.0.0"}}, error));
  EXPECT_FALSE(applyPatch(s, {{"agent_version", "3"}}, error));
  ASSERT_TRUE(applyPatch(s, {{"step_ms", 5}, {"return_address", "10.78.0.40"}, {"agent_version", 2.5}}, error))
      << error;
  EXPECT_EQ(s.stepMs, 5);
  EXPECT_EQ(toJson(s)["agent_version"].dump(), "2.5");
}

TEST(ApplianceState, RefusesWhileBusyOrWhenTold) {
  ApplianceState s;
  const auto now = base::Clock::now();
  EXPECT_EQ(refusal(s, now), "");
  s.healthBusy = true;
  EXPECT_EQ(refusal(s, now), "busy: a health check is in progress");
  // "never" wins even though the health check is still marked as running.
  s.refuse = "never";
  EXPECT_EQ(refusal(s, now), "");
  // "always" refuses with nothing under way, and with a different message.
  s.refuse = "always";
  s.healthBusy = false;
  EXPECT_EQ(refusal(s, now), "recovery refused");
  s.refuse = "busy";
  s.recovery = run(false);
  // The helper's start lies near the clock's epoch, so it is moved to now to put the recovery
  // under way. A second later its 300 ms are over and the refusal is gone.
  s.recovery->started = now;
  EXPECT_EQ(refusal(s, now), "busy: a recovery is in progress");
  EXPECT_EQ(refusal(s, now + 1s), "");
}

TEST(ApplianceState, KeepsTheNewestReceivedBodiesByteForByte) {
  Appliance appliance(ApplianceState{});
  // The loop runs one past the limit and the next record adds another, so the two oldest, "0" and
  // "1", drop out and "2" comes first.
  for (std::size_t i = 0; i <= kReceivedKept; ++i) appliance.record({"netcfg", "POST", "/p", std::to_string(i)});
  // These two bytes are not valid UTF-8 and cannot go into a JSON text, so body is null and the
  // bytes come back as base64: FF FE becomes "//4=".
  appliance.record({"remote-support", "POST", "/q", "\xff\xfe"});
  const auto got = appliance.read([](const ApplianceState& s) { return receivedJson(s.received); });
  ASSERT_EQ(got.size(), kReceivedKept);
  EXPECT_EQ(got[0]["body"], "2");
  EXPECT_TRUE(got.back()["body"].is_null()) << "not UTF-8";
  EXPECT_EQ(got.back()["body_base64"], "//4=");
  std::string error;
  // A list with an entry is refused, while an empty one clears the record.
  EXPECT_FALSE(appliance.patch({{"received", {1}}}, error));
  ASSERT_TRUE(appliance.patch({{"received", nlohmann::json::array()}}, error)) << error;
  EXPECT_TRUE(appliance.read([](const ApplianceState& s) { return s.received.empty(); }));
}

}  // namespace
}  // namespace fixdesk::sim
