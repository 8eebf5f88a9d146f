// The network configuration service as the PC uses it: curl commands over SSH on the appliance's
// loopback, bodies through base64 or on curl's standard input, and the detached ethernet change
// that moves the appliance. Start through `scripts/lan exec`.

#include "base/text.h"
#include "ssh_bed_test_util.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kBase = "http://127.0.0.1:12720";

// The status and body of one curl call. A body that isn't JSON is kept as a discarded value rather
// than throwing, so a test fails on its comparison and not on the parsing.
struct Reply {
  int status = 0;
  json body;
};

Reply split(const std::string& out) {
  const auto reply = splitCurl(out);
  return {reply.status, json::parse(reply.body, nullptr, false)};
}

class NetconfigLanTest : public SshBedTest {
 protected:
  // The base SetUp can return without a bed, and the early return then avoids connecting to
  // nothing.
  void SetUp() override {
    SshBedTest::SetUp();
    if (!bed_) return;
    conn_ = connect();
    ASSERT_TRUE(conn_);
  }

  Reply get(const std::string& path) {
    return split(exec(*conn_, "curl -s -m 10 -w '\\n%{http_code}' " + base::shellQuote(kBase + path)));
  }
  // onStdin: the body on the command's standard input; else base64 in the command line.
  Reply post(const std::string& path, const std::string& body, int seconds, bool onStdin) {
    // curl appends the HTTP status on a line of its own, which split takes off again. "-d @-"
    // reads the body from standard input in both variants, and curl strips line breaks from such
    // input, so bodies have to be single-line for the byte-exact comparisons with received().
    const std::string curl = "curl -s -m " + std::to_string(seconds) +
                             " -w '\\n%{http_code}' -H 'Content-Type: application/json' -X POST " +
                             base::shellQuote(kBase + path) + " -d @-";
    auto out = onStdin ? conn_->ExecInput(curl, body)
                       : conn_->Exec("echo " + base::base64Encode(body) + " | base64 -d | " + curl);
    // An EXPECT rather than an ASSERT, because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(out.ok()) << out.output;
    return split(out.output);
  }

  void moveBy(const json& config, const std::string& expected);

  // Replaced by moveBy once the address has changed; get and post use whatever connection is here
  // at the time.
  std::unique_ptr<ssh::VfSshClient> conn_;
};

TEST_F(NetconfigLanTest, InterfacesDescribeTheNamespacesAddressing) {
  const auto reply = get("/network/status");
  ASSERT_EQ(reply.status, 200);
  const auto& ifs = reply.body["interfaces"];
  // Asserted, since the checks below index both entries.
  ASSERT_EQ(ifs.size(), 2u) << reply.body;
  EXPECT_EQ(ifs[0]["code"], "eth0");
  EXPECT_EQ(ifs[0]["type"], "eth");
  EXPECT_EQ(ifs[0]["ip"], home_);
  EXPECT_EQ(ifs[0]["mask"], "255.255.255.0");
  EXPECT_EQ(ifs[0]["is_up"], true);
  EXPECT_EQ(ifs[0]["primary"], true);
  EXPECT_EQ(ifs[0]["mac"], json::parse(saved_)["interfaces"][0]["mac"]);
  EXPECT_EQ(ifs[1]["code"], "wlan0");
  EXPECT_EQ(ifs[1]["type"], "wlan");
  // The interface exists but isn't a Wi-Fi one, and the service answers that like an unknown code.
  EXPECT_EQ(get("/network/wifi/eth0").status, 404);
}

TEST_F(NetconfigLanTest, WifiScanJoinStatusAndLeave) {
  const auto scan = get("/network/wifi/wlan0");
  ASSERT_EQ(scan.status, 200);
  const auto& networks = scan.body["networks"];
  ASSERT_GE(networks.size(), 4u);
  EXPECT_TRUE(networks[0]["frequency"].is_string());
  EXPECT_TRUE(networks[0]["signalLevel"].is_string());

  // Only the password varies, so the two joins below differ in nothing else that could explain
  // their different results.
  const auto request = [](const std::string& password) {
    return json{{"device",
                 {{"code", "wlan0"},
                  {"type", "wlan"},
                  {"dhcp", true},
                  {"ip", ""},
                  {"mask", ""},
                  {"gateway", ""},
                  {"dns", json::array()},
                  {"primary", false}}},
                {"point", {{"ssid", "Warehouse Wi-Fi ✓"}, {"bssid", "02:aa:00:00:00:04"}, {"password", password}}}}
        .dump();
  };
  ctl(R"({"wifi_connect_ms":50})");
  const auto wrong = post("/network/wifi/connect", request("guess"), 40, true);
  // A refused password is still an HTTP success; the failure is reported in the body.
  ASSERT_EQ(wrong.status, 200);
  EXPECT_EQ(wrong.body["status"], "FAILED");
  EXPECT_NE(wrong.body["error"], "");
  EXPECT_EQ(get("/network/wifi/wlan0/status").body["state"], "DISCONNECTED");

  // Spaces and both kinds of quotes would be mangled by any quoting mistake on the way through the
  // shell. This one travels as base64 in the command line, the wrong guess on standard input, so
  // both paths are exercised.
  const auto right = request("p@ss 'quoted' \"x\"");
  const auto joined = post("/network/wifi/connect", right, 40, false);
  EXPECT_EQ(joined.body, (json{{"status", "COMPLETED"}, {"error", ""}}));
  const auto status = get("/network/wifi/wlan0/status").body;
  EXPECT_EQ(status["state"], "COMPLETED");
  EXPECT_EQ(status["ssid"], "Warehouse Wi-Fi ✓");
  EXPECT_EQ(get("/network/status").body["interfaces"][1]["ssid"], "Warehouse Wi-Fi ✓");

  EXPECT_EQ(post("/network/wifi/disconnect", R"({"code":"wlan0"})", 15, true).status, 200);
  EXPECT_EQ(get("/network/wifi/wlan0/status").body["state"], "DISCONNECTED");

  const auto got = received();
  // Two joins and one disconnect; the GET requests in between aren't recorded. Index 1 is
  // therefore the join with the right password.
  ASSERT_EQ(got.size(), 3u) << got;
  EXPECT_EQ(got[1]["path"], "/network/wifi/connect");
  EXPECT_EQ(got[1]["body_base64"], base::base64Encode(right));
}

TEST_F(NetconfigLanTest, APendingJoinIsConfirmedByTheStatusLater) {
  // With "pending" the connect call returns without waiting the 400 ms, so the join has to be
  // confirmed by polling the status.
  ctl(R"({"wifi_report":"pending","wifi_connect_ms":400})");
  const auto reply =
      post("/network/wifi/connect",
           R"({"device":{"code":"wlan0"},"point":{"ssid":"Guest","bssid":"02:aa:00:00:00:03"}})", 40, true);
  EXPECT_EQ(reply.body["status"], "ASSOCIATING");
  EXPECT_TRUE(testing::pollUntil([&] { return get("/network/wifi/wlan0/status").body["state"] == "COMPLETED"; }, 3s));
}

// Hands the change over as the PC does and checks that the appliance reappears at `expected`
// with the new settings, having dropped the SSH connection over the old address.
void NetconfigLanTest::moveBy(const json& config, const std::string& expected) {
  // nohup, the redirected output and the trailing & detach the job, so the SSH command returns at
  // once and the job outlives the connection. The 2-second sleep lets that return happen before
  // the link drops. Base64 contains no quotes, so the JSON fits inside the single-quoted script.
  const std::string submit = "nohup sh -c 'sleep 2; echo " + base::base64Encode(config.dump()) +
                             " | base64 -d | curl -s -H \"Content-Type: application/json\" -X POST " + kBase +
                             "/network/ethernet/connect -d @-' >/tmp/vf-netcfg.log 2>&1 &";
  const auto start = std::chrono::steady_clock::now();
  exec(*conn_, submit);
  // The limit lies below the 2-second sleep, so a submit that waited for the job would exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the change is handed over, not awaited";

  // Eight seconds have to cover the 2-second sleep, the service's own delay and the interface
  // restart.
  ASSERT_TRUE(testing::pollUntil([&] { return testing::Bed::get(expected, "/system/info").has_value(); }, 8s));
  // Reappearing before the sleep is over would mean something other than the submitted change
  // moved the appliance.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(testing::Bed::get(home_, "/system/info"));
  EXPECT_FALSE(conn_->Exec("true").ok()) << "the SSH connection over the old address dropped";

  // The old connection is dead, and get below runs its curl over conn_, so it must be replaced
  // first.
  conn_ = connect(expected);
  ASSERT_TRUE(conn_);
  const auto eth = get("/network/status").body["interfaces"][0];
  EXPECT_EQ(eth["ip"], expected);
  EXPECT_EQ(eth["dhcp"], config["dhcp"]);
  // A null dns in the request is expected to be reported as an empty list.
  EXPECT_EQ(eth["dns"], config["dns"].is_null() ? json::array() : config["dns"]);
  const auto got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["body_base64"], base::base64Encode(config.dump()));
}

TEST_F(NetconfigLanTest, AStaticAddressMovesTheApplianceAndDropsTheConnection) {
  const auto elsewhere = bed_->address(170);
  moveBy({{"code", "eth0"},
          {"type", "eth"},
          {"dhcp", false},
          {"ip", elsewhere},
          {"mask", "255.255.255.0"},
          {"gateway", ""},
          {"dns", {"9.9.9.9"}},
          {"primary", true}},
         elsewhere);
}

TEST_F(NetconfigLanTest, ChangingToDhcpTakesTheLeasedAddress) {
  const auto leased = bed_->address(171);
  // Starts from a static setup so that dhcp being true afterwards proves the change took effect.
  // The lease differs from home_, which the form still carries as "ip", so using the wrong one
  // would be noticed.
  ctl(R"({"eth_dhcp":false,"netcfg_dhcp_address":")" + leased + R"("})");
  // The form's old static addresses travel along and are not used.
  moveBy({{"code", "eth0"},
          {"type", "eth"},
          {"dhcp", true},
          {"ip", home_},
          {"mask", "255.255.255.0"},
          {"gateway", ""},
          {"dns", nullptr},
          {"primary", true}},
         leased);
}

}  // namespace
}  // namespace fixdesk::sim
