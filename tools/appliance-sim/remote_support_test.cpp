/*
 * Tests the service functions directly on a RemoteSupport value, without server or network. Time
 * is an argument, so a test moves it by passing a later point and does not sleep. Each test begins
 * with a fresh state from service(), which makes the generated ids predictable from rs-0001 on.
 */
#include "remote_support.h"

#include <gtest/gtest.h>

#include "reply_json_test_util.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::body;

// A fixed point one day after the clock's epoch, so expected times do not depend on when the test
// runs.
const WallClock::time_point kT0 = WallClock::time_point{} + 24h;

RemoteSupport service() {
  RemoteSupport rs;
  // A granted minute lasts one second here, so a request for 30 minutes ends at kT0 + 30s.
  rs.settings.minuteMs = 1000;
  return rs;
}

TEST(RemoteSupport, ARequestGrantsAccessThatCountsDownAndExpiresIntoTheHistory) {
  auto rs = service();
  EXPECT_EQ(body(rsStatus(rs, kT0))["consent_active"], false);
  const auto granted = rsRequest(rs, {{"duration_minutes", 30}, {"username", "Fixdesk"}}, kT0);
  ASSERT_EQ(granted.status, 200) << granted.body;
  EXPECT_EQ(body(granted)["session_id"], "rs-0001");
  EXPECT_EQ(body(granted)["send_status"], "sent");
  EXPECT_EQ(body(granted)["consent_expires_at"], rfc3339(kT0 + 30s));

  // One second before the deadline the session must still be live.
  auto status = body(rsStatus(rs, kT0 + 29s));
  EXPECT_EQ(status["consent_active"], true);
  EXPECT_EQ(status["phase"], "awaiting");
  EXPECT_EQ(status["session_id"], "rs-0001");
  EXPECT_EQ(status["expires_at"], rfc3339(kT0 + 30s));
  EXPECT_EQ(body(rsHistory(rs, "5", kT0 + 29s))[0]["status"], "awaiting");

  // Exactly at the deadline the session is over, because expire compares with >=.
  status = body(rsStatus(rs, kT0 + 30s));
  EXPECT_EQ(status["consent_active"], false);
  EXPECT_EQ(status["session_id"], "");
  // An empty count stands for the default of 20 records.
  const auto history = body(rsHistory(rs, "", kT0 + 31s));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["status"], "closed");
  EXPECT_EQ(history[0]["closed_reason"], "expired");
  EXPECT_EQ(history[0]["created_at"], rfc3339(kT0));
}

TEST(RemoteSupport, AnEngagedEngineerMakesThePhaseActiveAndCountsBytes) {
  auto rs = service();
  rsRequest(rs, {{"duration_minutes", 60}, {"username", "u"}}, kT0);
  // Set after the request, yet the bytes count from the creation time: at kT0 + 10s that is 12000
  // in and 54000 out.
  rs.settings.engineer = "eng@velorin.example";
  const auto status = body(rsStatus(rs, kT0 + 10s));
  EXPECT_EQ(status["phase"], "active");
  EXPECT_GT(status["bytes_out"].get<std::int64_t>(), 0);
  const auto record = body(rsHistory(rs, "1", kT0 + 10s))[0];
  EXPECT_EQ(record["operator_email"], "eng@velorin.example");
  EXPECT_EQ(record["status"], "active");
  EXPECT_EQ(record["bytes_in"], status["bytes_in"]);
}

TEST(RemoteSupport, RefusalsSayWhy) {
  auto rs = service();
  struct Case {
    json request;
    int status;
  };
  // A string, zero, one more than the 1440 minutes of a day, a fraction and a missing value: each
  // fails a different part of the duration check.
  for (const auto& c : std::vector<Case>{{{{"duration_minutes", "30"}}, 400},
                                         {{{"duration_minutes", 0}}, 400},
                                         {{{"duration_minutes", 1441}}, 400},
                                         {{{"duration_minutes", 1.5}}, 400},
                                         {json::object(), 400}})
    EXPECT_EQ(rsRequest(rs, c.request, kT0).status, c.status) << c.request;
  EXPECT_EQ(rsRevoke(rs, kT0).status, 404);
  EXPECT_EQ(rsRequest(rs, {{"duration_minutes", 15}}, kT0).status, 200);
  // The first session has its full 15 seconds left at kT0, so the same valid request is now a
  // conflict.
  const auto again = rsRequest(rs, {{"duration_minutes", 15}}, kT0);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(body(again)["message"], "a support session is already active");
  EXPECT_EQ(rsHistory(rs, "x", kT0).status, 400);
  EXPECT_EQ(rsHistory(rs, "0", kT0).status, 400);
  EXPECT_EQ(rsDelete(rs, "rs-9999", kT0).status, 404);
}

TEST(RemoteSupport, RevokeAndDeletePruneTheHistory) {
  auto rs = service();
  rs.settings.historyMax = 3;
  // Each session is revoked before the next request, which would otherwise get 409. The fourth
  // record pushes rs-0001 out of a history limited to three.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(rsRequest(rs, {{"duration_minutes", 5}}, kT0).status, 200);
    ASSERT_EQ(rsRevoke(rs, kT0 + 1s).status, 200);
  }
  auto history = body(rsHistory(rs, "10", kT0 + 2s));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0]["session_id"], "rs-0004");
  EXPECT_EQ(history[0]["closed_reason"], "revoked");
  EXPECT_EQ(body(rsHistory(rs, "2", kT0 + 2s)).size(), 2u);

  // Deleting the current session revokes it too.
  ASSERT_EQ(rsRequest(rs, {{"duration_minutes", 5}}, kT0).status, 200);
  // Adding rs-0005 pushed out rs-0002, leaving 5, 4 and 3. Deleting 5 here and 3 below leaves only
  // rs-0004.
  ASSERT_EQ(rsDelete(rs, "rs-0005", kT0 + 1s).status, 200);
  EXPECT_EQ(body(rsStatus(rs, kT0 + 1s))["consent_active"], false);
  ASSERT_EQ(rsDelete(rs, "rs-0003", kT0 + 1s).status, 200);
  history = body(rsHistory(rs, "10", kT0 + 2s));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["session_id"], "rs-0004");
}

}  // namespace
}  // namespace fixdesk::sim
