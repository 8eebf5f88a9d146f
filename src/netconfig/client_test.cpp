/*
 * Pins down the exact curl commands the client issues, the input it pipes to them and the way
 * replies become records or errors. FakeConn returns a canned reply and keeps each command for
 * text comparison, while StubCurlConn exposes the arguments and input of each curl run, which
 * suits values that are hard to quote. A canned reply has the shape curl prints with the -w format
 * used here: the body, a newline, then the status code.
 */
#include "netconfig/client.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "curlssh/curl.h"
#include "curlssh/testing/stub_curl.h"

namespace fixdesk::netconfig {
namespace {

using base::Json;
using curlssh::testing::kHostileValues;
using curlssh::testing::StubCurlConn;

// Answers each command with canned output and records the commands and their input.
class FakeConn : public ssh::Connector {
 public:
  std::string Addr() const override { return "fake"; }
  base::Result<void> Close() override { return {}; }
  // Forwards to ExecInput with empty input, so commands and inputs stay in step and the last entry
  // of both belongs to the same call.
  ssh::CommandOutput Exec(const std::string& command) override { return ExecInput(command, {}); }
  ssh::CommandOutput ExecSudo(const std::string& command) override {
    // Fails the test even if the client were to swallow the error returned below.
    ADD_FAILURE() << "never sudo: " << command;
    return {"", base::Error("sudo")};
  }
  ssh::CommandOutput ExecInput(const std::string& command, const std::string& input) override {
    commands.push_back(command);
    inputs.push_back(input);
    return reply;
  }
  std::vector<std::string> commands;
  std::vector<std::string> inputs;
  // The default is an empty JSON object with status 200, which decodes to a record of zero values.
  ssh::CommandOutput reply{"{}\n200", std::nullopt};
};

TEST(NetConfig, RequestForms) {
  Client c;
  FakeConn conn;
  conn.reply = {R"({"interfaces":[{"code":"eth0","type":"eth"}]})"
                "\n200",
                std::nullopt};
  auto list = c.Status(conn);
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Code, "eth0");
  // The \n inside the raw string is a backslash and an n, which curl itself expands; it is not a
  // line break in the command.
  EXPECT_EQ(conn.commands.back(), R"(curl -s -m 10 -w '\n%{http_code}' 'http://127.0.0.1:12720/network/status')");

  conn.reply = {"{\"state\":\"COMPLETED\",\"ssid\":\"home\"}\n200", std::nullopt};
  auto [status, err] = c.WifiStatusFor(conn, "wlan0");
  ASSERT_TRUE(err);
  EXPECT_EQ(status.State, "COMPLETED");
  EXPECT_EQ(conn.commands.back(),
            R"(curl -s -m 10 -w '\n%{http_code}' 'http://127.0.0.1:12720/network/wifi/wlan0/status')");

  conn.reply = {"{}\n200", std::nullopt};
  ASSERT_TRUE(c.WifiDisconnect(conn, "wlan0"));
  EXPECT_EQ(conn.commands.back(), R"(curl -s -m 15 -w '\n%{http_code}' -H 'Content-Type: application/json' )"
                                  R"(-X POST 'http://127.0.0.1:12720/network/wifi/disconnect' -d @-)");
  // The code travels on standard input, so the command text is the same for every interface.
  EXPECT_EQ(conn.inputs.back(), R"({"code":"wlan0"})");

  // Unlike the replies above, this body is a verdict on the join, so both of its fields are
  // compared.
  conn.reply = {"{\"status\":\"ok\",\"error\":\"\"}\n200", std::nullopt};
  WifiConnectRequest req;
  req.Device.Code = "wlan0";
  req.Device.Type = "wlan";
  req.Device.DHCP = true;
  req.Point.SSID = "home";
  auto joined = c.WifiConnect(conn, req);
  ASSERT_TRUE(joined) << joined.error().message();
  EXPECT_EQ(*joined, (WifiConnectResult{"ok", ""}));
  EXPECT_EQ(conn.commands.back(), R"(curl -s -m 40 -w '\n%{http_code}' -H 'Content-Type: application/json' )"
                                  R"(-X POST 'http://127.0.0.1:12720/network/wifi/connect' -d @-)");
  // An empty password sends no "password" key.
  EXPECT_FALSE(Json::parse(conn.inputs.back())["point"].contains("password"));
}

TEST(NetConfig, SetEthernetHandsOverDetached) {
  Client c;
  FakeConn conn;
  conn.reply = {"", std::nullopt};
  // The order is code, type, DHCP, IP, mask, gateway, DNS, primary. DNS is optional, hence the
  // extra pair of braces around the one-entry list.
  const EthernetConfig cfg{"eth0", "eth", false, "10.0.0.2", "255.255.255.0", "10.0.0.1", {{"1.1.1.1"}}, true};
  ASSERT_TRUE(c.SetEthernet(conn, cfg));
  // The expected body is built from the same record conversion, so this test fixes the shell
  // wrapping and the encoding; the JSON keys themselves are checked with the records.
  const std::string body = base::base64Encode(Json(cfg).dump());
  EXPECT_EQ(conn.commands.back(),
            "nohup sh -c 'sleep 2; echo " + body +
                R"( | base64 -d | curl -s -H "Content-Type: application/json" -X POST )"
                R"(http://127.0.0.1:12720/network/ethernet/connect -d @-' >/tmp/vf-netcfg.log 2>&1 &)");
  // A failure to submit is the one error this call can report, and the connection's text must
  // survive behind the prefix.
  conn.reply = {"", base::Error("connection to device closed while running command")};
  auto failed = c.SetEthernet(conn, cfg);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "failed to submit network change: connection to device closed while running command");
}

// Each reply is fed to a read, a disconnect and a connect, which must give the same text. The
// cases cover a failed command, output without a status line, and refusals: a non-empty "message"
// wins, then "error", then the raw body, and an empty body falls back to "request failed".
TEST(NetConfig, Errors) {
  struct Case {
    ssh::CommandOutput reply;
    std::string want;
  } cases[] = {
      {{"", base::Error("Process exited with status 28")}, "device request failed: Process exited with status 28"},
      {{"<html>oops</html>", std::nullopt}, "unexpected device response: <html>oops</html>"},
      {{"{\"message\":\"Interface is busy.\"}\n409", std::nullopt}, "Interface is busy."},
      {{"{\"message\":\"\",\"error\":\"no such interface\"}\n404", std::nullopt}, "no such interface"},
      {{"\n500", std::nullopt}, "device returned 500: request failed"},
      {{"bad gateway\n502", std::nullopt}, "device returned 502: bad gateway"},
  };
  Client c;
  for (const auto& cs : cases) {
    // A fresh connection for each case, so no reply or recorded command carries over.
    FakeConn conn;
    conn.reply = cs.reply;
    auto st = c.Status(conn);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), cs.want);
    auto dis = c.WifiDisconnect(conn, "wlan0");
    ASSERT_FALSE(dis);
    EXPECT_EQ(dis.error().message(), cs.want);
    auto con = c.WifiConnect(conn, {});
    ASSERT_FALSE(con);
    EXPECT_EQ(con.error().message(), cs.want);
  }
}

TEST(NetConfig, DecodingFailures) {
  Client c;
  FakeConn conn;
  // The frequency is a bare number here, where the record demands a string; the error has to name
  // the key so the bad field can be found.
  conn.reply = {R"({"networks":[{"ssid":"a","frequency":2412}]})"
                "\n200",
                std::nullopt};
  auto scan = c.WifiScan(conn, "wlan0");
  ASSERT_FALSE(scan);
  EXPECT_NE(scan.error().message().find("frequency"), std::string::npos) << scan.error().message();

  conn.reply = {R"({"networks":[{"ssid":"a","frequency":"2412","signalLevel":"-40"}]})"
                "\n200",
                std::nullopt};
  scan = c.WifiScan(conn, "wlan0");
  ASSERT_TRUE(scan) << scan.error().message();
  EXPECT_EQ((*scan)[0].Frequency, 2412);
  // Written back, the number becomes a string again, as the service sends it.
  EXPECT_EQ(Json((*scan)[0])["frequency"], "2412");

  // A million open brackets would exhaust the stack of a parser that recurses without a bound; the
  // depth limit must turn them into an ordinary error.
  conn.reply = {std::string(1'000'000, '[') + "\n200", std::nullopt};
  auto deep = c.Status(conn);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "JSON nested deeper than 64 levels");

  conn.reply = {"not json\n200", std::nullopt};
  auto joined = c.WifiConnect(conn, {});
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().message(), "unparseable response: not json");
  // The same unreadable reply must leave an empty status beside the error.
  auto [status, err] = c.WifiStatusFor(conn, "wlan0");
  EXPECT_FALSE(err);
  EXPECT_EQ(status, WifiStatus{});
}

// Sends each awkward value through the three places it can occur: the URL path, a small JSON body
// and the full connect request. Parsing the recorded input back and comparing it shows that
// neither quoting nor encoding changed the value.
TEST(NetConfig, HostileValuesReachTheServiceUnchanged) {
  Client c;
  StubCurlConn conn;
  for (const auto& value : kHostileValues) {
    SCOPED_TRACE(value);
    conn.setReply("{}\n200");
    ASSERT_TRUE(c.WifiScan(conn, value));
    // The URL is the last argument of a GET, so a value that had split into several words would
    // show up here.
    EXPECT_EQ(conn.runs.back().args.back(), "http://127.0.0.1:12720/network/wifi/" + curlssh::pathSegment(value));
    ASSERT_TRUE(c.WifiDisconnect(conn, value));
    EXPECT_EQ(Json::parse(conn.runs.back().input), (Json{{"code", value}}));

    conn.setReply("{\"status\":\"ok\"}\n200");
    WifiConnectRequest req;
    req.Device.Code = value;
    // The "pw" prefix marks the password, so the search of the command text below finds it
    // whatever the hostile value is.
    req.Point = AccessPoint{value, value, "pw" + value};
    ASSERT_TRUE(c.WifiConnect(conn, req));
    EXPECT_EQ(Json::parse(conn.runs.back().input).get<WifiConnectRequest>(), req);
    // The password is never on the command line.
    EXPECT_EQ(conn.commands.back().find("pw"), std::string::npos);
  }
}

}  // namespace
}  // namespace fixdesk::netconfig
