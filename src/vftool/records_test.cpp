/*
 * Checks how the appliance's records turn from JSON into structs and back. The reading tests parse
 * a text, decode it with get and compare whole structs through their defaulted ==, so a stray
 * value in another field fails too. Wrong types and malformed times must come out as base::Json
 * exceptions. The writing test compares dumped text, and the last one joins both directions.
 */
#include "vftool/records.h"

#include <gtest/gtest.h>

namespace fixdesk::vftool {
namespace {

// An absent or null list decodes to nullopt, while [] gives an engaged empty vector. The two
// compare unequal, so the "empty object" and "empty list" cases expect different values. Null also
// leaves text and boolean fields at their zero value.
TEST(Records, RecoveryStatusDecodesKnownKeysAndLeavesTheRestZero) {
  struct Case {
    std::string name;
    std::string json;
    RecoveryStatus want;
  } cases[] = {
      {"full",
       R"({"factory_reset":true,"branch":"master","in_progress":true,"steps":[{"name":"download","completed":true},)"
       R"({"name":"install","completed":false,"error":"disk full"}],"error":"failed","started_at":"2024-03-01T10:00:00Z",)"
       R"("finished_at":"2024-03-01T10:05:00.123+02:00","extra":{"x":1}})",
       {.FactoryReset = true,
        .Branch = "master",
        .InProgress = true,
        .Steps = std::vector<RecoveryStep>{{"download", true, ""}, {"install", false, "disk full"}},
        .Error = "failed",
        .StartedAt = "2024-03-01T10:00:00Z",
        .FinishedAt = "2024-03-01T10:05:00.123+02:00"}},
      {"empty object", "{}", {}},
      {"nulls", R"({"steps":null,"started_at":null,"branch":null,"in_progress":null})", {}},
      {"empty list",
       R"({"steps":[]})",
       {false, "", false, std::vector<RecoveryStep>{}, "", std::nullopt, std::nullopt}},
      {"null document", "null", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::Json::parse(c.json).get<RecoveryStatus>(), c.want) << c.name;
  }
}

// The texts are all valid JSON, so the exception comes from get and not from parse. A null
// document decodes to a zero record, but an array or a bare text is refused. Errors inside a step
// surface through the outer get.
TEST(Records, WrongShapesThrowJsonExceptions) {
  const char* cases[] = {
      R"({"in_progress":"yes"})",
      R"({"factory_reset":1})",
      R"({"branch":true})",
      R"({"steps":{}})",
      R"({"steps":[{"completed":"no"}]})",
      R"({"steps":[3]})",
      R"({"started_at":"yesterday"})",
      R"({"finished_at":12})",
      R"([])",
      R"("text")",
  };
  for (const char* json : cases) {
    EXPECT_THROW(base::Json::parse(json).get<RecoveryStatus>(), base::Json::exception) << json;
  }
}

TEST(Records, TimesMustBeRFC3339) {
  // 2000 is a leap year because 400 divides it; 1900, in the list below, is not, as 100 divides it
  // and 400 does not.
  const char* good[] = {
      "2024-03-01T10:00:00Z",      "2024-03-01T23:59:59.5Z", "2024-03-01T10:00:00.123456789-07:30",
      "2024-02-29T00:00:00+00:00", "2000-02-29T12:00:00Z",
  };
  // Near misses: a dot without digits, an offset without its colon, hour 24, minute 60, and text
  // after a complete time.
  const char* bad[] = {
      "",
      "2024-03-01",
      "2024-03-01 10:00:00Z",
      "2024-03-01T10:00:00",
      "2024-03-01T10:00:00.Z",
      "2024-03-01T10:00:00+0200",
      "2024-03-01T24:00:00Z",
      "2024-13-01T10:00:00Z",
      "2023-02-29T10:00:00Z",
      "1900-02-29T10:00:00Z",
      "2024-03-01T10:00:00Zjunk",
      "2024-03-01T10:60:00Z",
  };
  for (const char* t : good) {
    auto got = base::Json{{"started_at", t}}.get<HealthCheckStatus>();
    // The time is kept as the text that came in: all nine fraction digits and the -07:30 offset
    // survive unconverted.
    EXPECT_EQ(got.StartedAt, t);
  }
  for (const char* t : bad) {
    // The round brackets keep the comma between key and value from splitting the macro's argument.
    EXPECT_THROW(base::Json({{"finished_at", t}}).get<HealthCheckStatus>(), base::Json::exception) << t;
  }
}

// Keys are case-sensitive: the fan's lowercase "ok" counts as unknown and is ignored, so its OK
// stays false although the JSON says true.
TEST(Records, HealthPointsUseTheCapitalOKKey) {
  auto got = base::Json::parse(R"({"points":[{"name":"disk","in_progress":false,"finished":true,"OK":true},)"
                               R"({"name":"fan","finished":true,"ok":true}],"in_progress":true})")
                 .get<HealthCheckStatus>();
  HealthCheckStatus want{std::vector<Point>{{"disk", false, true, true}, {"fan", false, true, false}}, true, "",
                         std::nullopt, std::nullopt};
  EXPECT_EQ(got, want);
  EXPECT_THROW(base::Json::parse(R"({"points":[{"OK":"true"}]})").get<HealthCheckStatus>(), base::Json::exception);
}

TEST(Records, WrittenWithEveryKeyAbsentListsNullAbsentTimesLeftOut) {
  struct Case {
    // Each record is converted by its to_json while the table is being built.
    base::Json got;
    std::string want;
  } cases[] = {
      {RecoveryStatus{}, R"({"factory_reset":false,"branch":"","in_progress":false,"steps":null,"error":""})"},
      {RecoveryStatus{false, "b", false, std::vector<RecoveryStep>{{"s", true, ""}}, "", std::nullopt,
                      "2024-01-01T00:00:00Z"},
       R"({"factory_reset":false,"branch":"b","in_progress":false,"steps":[{"name":"s","completed":true,"error":""}],)"
       R"("error":"","finished_at":"2024-01-01T00:00:00Z"})"},
      {HealthCheckStatus{}, R"({"points":null,"in_progress":false,"error":""})"},
      {HealthCheckStatus{std::vector<Point>{}, false, "", "2024-01-01T00:00:00Z", std::nullopt},
       R"({"points":[],"in_progress":false,"error":"","started_at":"2024-01-01T00:00:00Z"})"},
      {Point{"disk", true, false, true}, R"({"name":"disk","in_progress":true,"finished":false,"OK":true})"},
      {LogsTask{"t1", "SUCCESS", "logs.tgz", "/tmp/logs.tgz"},
       R"({"task_id":"t1","status":"SUCCESS","file_name":"logs.tgz","absolute_file_name":"/tmp/logs.tgz"})"},
  };
  // Comparing the dumped text also pins the key order, which is not alphabetical: factory_reset
  // comes before branch.
  for (const auto& c : cases) EXPECT_EQ(c.got.dump(), c.want);
}

TEST(Records, LogsTaskRoundTrips) {
  LogsTask task{"t-9", "RUNNING", "", ""};
  EXPECT_EQ(base::Json(task).get<LogsTask>(), task);
  EXPECT_EQ(base::Json::parse(R"({"task_id":"x","size":5})").get<LogsTask>(), (LogsTask{"x", "", "", ""}));
}

}  // namespace
}  // namespace fixdesk::vftool
