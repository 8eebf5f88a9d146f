// The remote-support endpoints as the PC uses them: writes over SSH on the appliance's loopback
// (body through base64 or on curl's standard input), reads straight from the PC. Start through
// `scripts/lan exec`.

#include <httplib.h>

#include "base/text.h"
#include "ssh_bed_test_util.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The address as seen from inside the appliance: commands run there over SSH, so their requests
// pass the loopback check.
constexpr const char* kSupportBase = "http://127.0.0.1:12200";

// The write as the clients send it: the body base64-encoded in the command line.
std::string piped(const std::string& path, const std::string& body) {
  // Base64 text holds no quotes, blanks or dollar signs, so it can stand unquoted in the command.
  // The -w format puts the status code on a line of its own after the body, for splitCurl to take
  // apart. With "-d @-" curl drops raw line breaks from its input; dump() without indentation has
  // none, as a newline in a string is written as \n.
  return "echo " + base::base64Encode(body) + " | base64 -d | curl -s -w '\\n%{http_code}' -H " +
         "'Content-Type: application/json' -X POST " + base::shellQuote(std::string(kSupportBase) + path) + " -d @-";
}

// The same without the body: it comes on the command's standard input.
std::string fromStdin(const std::string& path) {
  return "curl -s -w '\\n%{http_code}' -H 'Content-Type: application/json' -X POST " +
         base::shellQuote(std::string(kSupportBase) + path) + " -d @-";
}

class RemoteSupportLanTest : public SshBedTest {
 protected:
  void SetUp() override {
    SshBedTest::SetUp();
    // SetUp of the base class returns here even when it has no bed, and the steps below need one.
    if (!bed_) return;
    // Setting the history also drops a session that an earlier test left running, which would
    // otherwise answer the next request with 409. The id counter goes on, so tests take ids from
    // the replies.
    ctl(R"({"rs_history":[],"rs_enabled":true,"rs_engineer":""})");
    conn_ = connect();
    ASSERT_TRUE(conn_);
  }

  // Sends one body by either route, so a test can compare them; in both cases curl runs on the
  // appliance.
  CurlReply write(const std::string& path, const std::string& body, bool onStdin) {
    auto out = onStdin ? conn_->ExecInput(fromStdin(path), body) : conn_->Exec(piped(path, body));
    EXPECT_TRUE(out.ok()) << out.output;
    return splitCurl(out.output);
  }

  httplib::Result read(const std::string& path) {
    // Connects from the PC to the appliance's LAN address. The short timeouts keep a silent
    // appliance from holding up the test.
    httplib::Client client(home_, 12200);
    client.set_connection_timeout(1, 0);
    client.set_read_timeout(2, 0);
    return client.Get(path.c_str());
  }

  std::unique_ptr<ssh::VfSshClient> conn_;
};

TEST_F(RemoteSupportLanTest, UserTypedFieldsArriveUnchangedEitherWay) {
  // Holds quotes, a command substitution, backticks, a backslash, a newline and characters outside
  // ASCII: a shell that expanded any of it would change the text.
  const std::string reason = "it's \"quoted\" $(reboot) `id` \\ back\nslash; ünïcödé ✓ 日本";
  // The empty password skips the login check, while the revoke below carries credentials, so both
  // ways of being authorized are used.
  const json request = {{"duration_minutes", 30}, {"password", ""}, {"reason", reason}, {"username", "Fixdesk"}};
  const json revoke = {{"password", "velorin-test-1"}, {"username", "velorinadmin"}};
  for (const bool onStdin : {false, true}) {
    // Empties the list of recorded requests, so that each round finds just its own two.
    ctl(R"({"received":[]})");
    const auto granted = write("/remote-support/request", request.dump(), onStdin);
    ASSERT_EQ(granted.status, 200) << granted.body;
    EXPECT_EQ(json::parse(granted.body)["send_status"], "sent");
    ASSERT_EQ(write("/remote-support/revoke", revoke.dump(), onStdin).status, 200);

    const auto got = received();
    ASSERT_EQ(got.size(), 2u) << got;
    EXPECT_EQ(got[0]["path"], "/remote-support/request");
    // Comparing the base64 forms checks the body byte for byte; parsing it alone would hide
    // changes in spacing or escaping.
    EXPECT_EQ(got[0]["body_base64"], base::base64Encode(request.dump()));
    EXPECT_EQ(json::parse(got[0]["body"].get<std::string>())["reason"], reason);
    EXPECT_EQ(got[1]["body_base64"], base::base64Encode(revoke.dump()));
  }
}

TEST_F(RemoteSupportLanTest, StatusAndHistoryAreReadFromThePcAndFollowTheSession) {
  const auto granted = write("/remote-support/request", R"({"duration_minutes":60,"username":"Fixdesk"})", true);
  ASSERT_EQ(granted.status, 200) << granted.body;
  const std::string id = json::parse(granted.body)["session_id"];
  auto status = read("/remote-support/status");
  ASSERT_TRUE(status);
  ASSERT_EQ(status->status, 200);
  auto doc = json::parse(status->body);
  EXPECT_EQ(doc["consent_active"], true);
  EXPECT_EQ(doc["phase"], "awaiting");
  EXPECT_EQ(doc["session_id"], id);

  // Engages an engineer in the middle of the session. The phase is derived from this setting at
  // each read, so the next status shows it without a new request.
  ctl(R"({"rs_engineer":"eng@velorin.example"})");
  EXPECT_EQ(json::parse(read("/remote-support/status")->body)["phase"], "active");
  auto history = json::parse(read("/remote-support/history?count=5")->body);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["operator_email"], "eng@velorin.example");

  // Deleting the current session revokes it; the history is pruned.
  ASSERT_EQ(
      write("/remote-support/history/delete", json{{"password", ""}, {"session_id", id}, {"username", ""}}.dump(), true)
          .status,
      200);
  EXPECT_EQ(json::parse(read("/remote-support/status")->body)["consent_active"], false);
  EXPECT_EQ(json::parse(read("/remote-support/history?count=5")->body).size(), 0u);
}

TEST_F(RemoteSupportLanTest, AccessExpiresAfterItsTime) {
  // One granted minute now lasts 300 ms. The first status read below has to arrive within that
  // time to see the session alive.
  ctl(R"({"rs_minute_ms":300})");
  ASSERT_EQ(write("/remote-support/request", R"({"duration_minutes":1,"username":"Fixdesk"})", true).status, 200);
  EXPECT_EQ(json::parse(read("/remote-support/status")->body)["consent_active"], true);
  // The polling also brings the expiry about, since a session is closed by the first call after
  // its deadline.
  ASSERT_TRUE(testing::pollUntil(
      [&] { return json::parse(read("/remote-support/status")->body)["consent_active"] == false; }, 3s));
  const auto history = json::parse(read("/remote-support/history?count=1")->body);
  EXPECT_EQ(history[0]["closed_reason"], "expired");
}

TEST_F(RemoteSupportLanTest, RefusesWritesFromTheLanAndWrongCredentials) {
  httplib::Client client(home_, 12200);
  // The body would be acceptable from the loopback, so the 403 is due to the sender's address
  // alone.
  auto fromPc = client.Post("/remote-support/request", R"({"duration_minutes":5,"username":"x"})", "application/json");
  ASSERT_TRUE(fromPc);
  EXPECT_EQ(fromPc->status, 403);
  // The appliance calling its own LAN address is not its loopback either.
  const auto viaLan = splitCurl(
      exec(*conn_, "curl -s -w '\\n%{http_code}' -X POST -d '{}' http://" + home_ + ":12200/remote-support/revoke"));
  EXPECT_EQ(viaLan.status, 403);

  const auto wrong = write("/remote-support/request",
                           R"({"duration_minutes":5,"password":"nope","reason":"","username":"velorinadmin"})", true);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(json::parse(wrong.body)["message"], "the device username or password is wrong");
  // With an empty password the login is not consulted and the request gets through to the lookup.
  // Generated ids end in digits, so "rs-none" matches no session.
  const auto unknown =
      write("/remote-support/history/delete", R"({"password":"","session_id":"rs-none","username":""})", true);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(json::parse(unknown.body)["error"], "no support session rs-none in the history");
}

TEST_F(RemoteSupportLanTest, DisabledAnswers503WithOnlyTheReasonPhrase) {
  ctl(R"({"rs_enabled":false})");
  for (const char* path : {"/remote-support/status", "/remote-support/history?count=20"}) {
    auto res = read(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->reason, "Service Unavailable");
    EXPECT_EQ(res->body, "");
  }
  // No session is running, so a service that was enabled would answer 404; the 503 shows that the
  // enabled check comes first.
  const auto revoked = write("/remote-support/revoke", R"({"password":"","username":""})", true);
  EXPECT_EQ(revoked.status, 503);
  EXPECT_EQ(revoked.body, "");
}

}  // namespace
}  // namespace fixdesk::sim
