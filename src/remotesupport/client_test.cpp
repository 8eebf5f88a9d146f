/*
 * Tests the client without an appliance. Writes run against a stub SSH connection that records
 * each command and its standard input and plays back a set reply; reads run over HTTP against a
 * fake device with a canned answer for each path. Between them the tests pin the exact commands,
 * bodies and URLs, the wording of errors, and that credentials stay out of the command line.
 */
#include "remotesupport/client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "curlssh/testing/stub_curl.h"
#include "netscan/fake_device_test_util.h"

namespace fixdesk::remotesupport {
namespace {

using namespace std::chrono_literals;
using base::Json;
using curlssh::testing::kHostileValues;
using curlssh::testing::StubCurlConn;
using netscan::testing::FakeDevice;
using netscan::testing::ok;
using netscan::testing::status;

// The start of the command shared by all writes, up to the port; a test appends the endpoint, the
// closing quote and "-d @-", which makes curl read the body from standard input. The -w option
// prints the status on a line of its own after the body, which is why the stub's replies end in
// "\n200" and the like.
constexpr const char* kWriteForm =
    R"(curl -s -w '\n%{http_code}' -H 'Content-Type: application/json' -X POST 'http://127.0.0.1:12200)";

// A client that uses address as it stands instead of adding port 12200, so the address must bring
// its own port. When paths is given, each requested path is appended to it; the vector must
// outlive the client.
Client localClient(std::vector<std::string>* paths = nullptr) {
  Client c;
  c.deviceURL = [paths](const std::string& address, const std::string& path) {
    if (paths) paths->push_back(path);
    return "http://" + address + path;
  };
  return c;
}

// Looks only at the address rule and the time limit; nothing is sent.
TEST(RemoteSupport, DefaultsAreTheDeviceAPIAndFiveSeconds) {
  Client c;
  EXPECT_EQ(c.deviceURL("10.0.0.5", "/remote-support/status"), "http://10.0.0.5:12200/remote-support/status");
  EXPECT_EQ(c.http.timeout, base::Duration(5s));
}

TEST(RemoteSupport, WritesSendTheirBodiesOnStandardInput) {
  Client c;
  StubCurlConn conn;
  conn.setReply(R"({"session_id":"s1","consent_expires_at":"2024-05-01T10:00:00Z","send_status":"sent"})"
                "\n200");
  // The fields in order are who asked, user name, password, reason and minutes. The empty user
  // name makes the first one appear as "username" in the body.
  auto result = c.Request(conn, {"Velorin Fixdesk", "", "pw", "printer jam", 30});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, (RequestResult{"s1", "2024-05-01T10:00:00Z", "sent"}));
  EXPECT_EQ(conn.commands.back(), std::string(kWriteForm) + R"(/remote-support/request' -d @-)");
  // Who asked stands in for a missing user name; the duration is a number.
  EXPECT_EQ(conn.runs.back().input,
            R"({"duration_minutes":30,"password":"pw","reason":"printer jam","username":"Velorin Fixdesk"})");
  // With both names given, "anna" is sent and who asked appears nowhere.
  ASSERT_TRUE(c.Request(conn, {"Velorin Fixdesk", "anna", "pw", "r", 5}));
  EXPECT_EQ(conn.runs.back().input, R"({"duration_minutes":5,"password":"pw","reason":"r","username":"anna"})");

  // An empty object is enough here, since revoking and deleting look only at the status.
  conn.setReply("{}\n200");
  ASSERT_TRUE(c.Revoke(conn, "anna", "pw"));
  EXPECT_EQ(conn.commands.back(), std::string(kWriteForm) + R"(/remote-support/revoke' -d @-)");
  EXPECT_EQ(conn.runs.back().input, R"({"password":"pw","username":"anna"})");
  ASSERT_TRUE(c.DeleteSession(conn, "anna", "pw", "s1"));
  EXPECT_EQ(conn.commands.back(), std::string(kWriteForm) + R"(/remote-support/history/delete' -d @-)");
  EXPECT_EQ(conn.runs.back().input, R"({"password":"pw","session_id":"s1","username":"anna"})");
}

// The three writes must word each failure alike, so every reply is played to all of them. The
// table covers an empty body, the device's text under "error" and under "message", a body that is
// not JSON, and output without a status line.
TEST(RemoteSupport, WriteErrors) {
  struct Case {
    std::string reply;
    std::string want;
  } cases[] = {
      {"\n503", "device returned 503: Service Unavailable"},
      {R"({"error":"No such session."})"
       "\n404",
       "No such session."},
      {R"({"message":"Wrong credentials."})"
       "\n401",
       "Wrong credentials."},
      {"nope\n500", "device returned 500: nope"},
      {"garbage", "unexpected device response: garbage"},
  };
  Client c;
  StubCurlConn conn;
  for (const auto& cs : cases) {
    conn.setReply(cs.reply);
    auto revoke = c.Revoke(conn, "u", "p");
    ASSERT_FALSE(revoke) << cs.reply;
    EXPECT_EQ(revoke.error().message(), cs.want);
    auto del = c.DeleteSession(conn, "u", "p", "s");
    ASSERT_FALSE(del);
    EXPECT_EQ(del.error().message(), cs.want);
    auto req = c.Request(conn, {"x", "u", "p", "r", 1});
    ASSERT_FALSE(req);
    EXPECT_EQ(req.error().message(), cs.want);
  }
  // The status is fine but the body is not JSON. Only Request decodes its answer, so only Request
  // is tried.
  conn.setReply("<html>\n200");
  auto req = c.Request(conn, {"x", "u", "p", "r", 1});
  ASSERT_FALSE(req);
  EXPECT_EQ(req.error().message(), "unparseable response: <html>");
}

// Puts each difficult value into every text field of a request and a deletion, to show that
// neither JSON nor the shell changes it on the way.
TEST(RemoteSupport, HostileCredentialsReachTheServiceUnchangedAndOffTheCommandLine) {
  Client c;
  StubCurlConn conn;
  conn.setReply("{}\n200");
  for (const auto& value : kHostileValues) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(c.Request(conn, {value, "user" + value, "pass" + value, value, 15}));
    // Compared after parsing, so what counts is the value the service would read and not how it
    // was escaped.
    EXPECT_EQ(
        Json::parse(conn.runs.back().input),
        (Json{
            {"duration_minutes", 15}, {"password", "pass" + value}, {"reason", value}, {"username", "user" + value}}));
    ASSERT_TRUE(c.DeleteSession(conn, "user" + value, "pass" + value, value));
    EXPECT_EQ(Json::parse(conn.runs.back().input),
              (Json{{"password", "pass" + value}, {"session_id", value}, {"username", "user" + value}}));
    // Neither the fixed part of the command nor the endpoint paths contain "pass" or "user", so a
    // hit could only come from the credentials. The prefixes make the search work whatever the
    // value itself looks like.
    for (const auto& command : conn.commands) {
      EXPECT_EQ(command.find("pass"), std::string::npos);
      EXPECT_EQ(command.find("user"), std::string::npos);
    }
  }
}

TEST(RemoteSupport, Reads) {
  FakeDevice dev;
  dev.set("/remote-support/status", ok(R"({"phase":"active","consent_active":true,"session_id":"s1",)"
                                       R"("expires_at":"2024-05-01T10:00:00Z","bytes_in":5,"bytes_out":6})"));
  dev.set("/remote-support/history", ok(R"([{"session_id":"s0","status":"closed","operator_email":"e@x",)"
                                        R"("closed_reason":"done","created_at":"t","bytes_in":1,"bytes_out":2}])"));
  // Declared before the client, which keeps a pointer to it.
  std::vector<std::string> paths;
  auto c = localClient(&paths);
  auto [st, err] = c.StatusFor(dev.address());
  ASSERT_TRUE(err) << err.error().message();
  EXPECT_EQ(st, (Status{"active", true, "s1", "2024-05-01T10:00:00Z", 5, 6}));
  // The device gives the same list whatever the count, so the recorded path is what shows the
  // number asked for: 20 for 0 and for -3, 5 for 5.
  for (auto [count, want] : {std::pair<std::int64_t, const char*>{0, "20"}, {-3, "20"}, {5, "5"}}) {
    auto [list, herr] = c.HistoryFor(dev.address(), count);
    ASSERT_TRUE(herr) << herr.error().message();
    EXPECT_EQ(list, (std::vector<HistoryRecord>{{"s0", "closed", "e@x", "done", "t", 1, 2}}));
    EXPECT_EQ(paths.back(), std::string("/remote-support/history?count=") + want);
  }
}

TEST(RemoteSupport, ReadErrors) {
  // The two 503 rows differ only in their body, which must not matter. The other rows show the
  // standard phrase for an empty body and the device's own text where there is one.
  struct Case {
    netscan::testing::Reply reply;
    std::string want;
  } cases[] = {
      {status(503), "remote support is not enabled on this device"},
      {status(503, "maintenance"), "remote support is not enabled on this device"},
      {status(500), "device returned 500: Internal Server Error"},
      {status(404, R"({"error":"gone"})"), "gone"},
  };
  for (const auto& cs : cases) {
    // A new device for each case, with the same reply on both paths, so that status and history
    // are held to the same wording.
    FakeDevice dev;
    dev.set("/remote-support/status", cs.reply);
    dev.set("/remote-support/history", cs.reply);
    auto c = localClient();
    auto [st, err] = c.StatusFor(dev.address());
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().message(), cs.want);
    auto [list, herr] = c.HistoryFor(dev.address(), 1);
    ASSERT_FALSE(herr);
    EXPECT_EQ(herr.error().message(), cs.want);
  }
  FakeDevice dev;
  dev.set("/remote-support/status", status(503));
  auto [st, err] = localClient().StatusFor(dev.address());
  // The right text alone would not prove this: callers depend on errorIs finding the shared error
  // value.
  EXPECT_TRUE(base::errorIs(err.error(), ErrRemoteSupportDisabled));

  // The wrong shape gives the decoder's own error.
  dev.set("/remote-support/status", ok(R"({"bytes_in":"many"})"));
  auto [bad, berr] = localClient().StatusFor(dev.address());
  ASSERT_FALSE(berr);
  EXPECT_NE(berr.error().message().find("type must be number"), std::string::npos) << berr.error().message();
  // A million opening brackets must end in the depth error at 64 levels instead of being followed
  // all the way down.
  dev.set("/remote-support/history", ok(std::string(1'000'000, '[')));
  auto [deep, derr] = localClient().HistoryFor(dev.address(), 1);
  ASSERT_FALSE(derr);
  EXPECT_EQ(derr.error().message(), "JSON nested deeper than 64 levels");
}

TEST(RemoteSupport, UnreachableDevice) {
  // The temporary device is gone at the end of this statement; only its address is kept, for a
  // connection that has to fail.
  const std::string gone = FakeDevice().address();
  auto c = localClient();
  auto [st, err] = c.StatusFor(gone);
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().message().starts_with("device connection error: ")) << err.error().message();
  // The added prefix must not hide the cause: the wrapped error can still be recognised.
  EXPECT_TRUE(base::errorIs(err.error(), http::ErrDeviceUnreachable));

  FakeDevice silent;
  silent.set("/remote-support/status", netscan::testing::silent());
  // Replaces the 5 s default, so that the wait for the silent device is short.
  c.http.timeout = 200ms;
  const auto start = std::chrono::steady_clock::now();
  auto [st2, err2] = c.StatusFor(silent.address());
  ASSERT_FALSE(err2);
  EXPECT_TRUE(err2.error().message().starts_with("device connection error: ")) << err2.error().message();
  // The bound lies between the 200 ms set above and the 5 s default, so the test fails if the new
  // limit is not used, yet leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

}  // namespace
}  // namespace fixdesk::remotesupport
