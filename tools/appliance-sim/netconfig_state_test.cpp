/*
 * Exercises the network state functions directly, without a server or real waiting: each test
 * builds its own Netcfg, and times are passed in as offsets from a chosen start. Replies are
 * parsed through the body helper and compared by member. Table-driven cases cover joins and
 * ethernet changes, where the answer depends on small differences in the request.
 */
#include "netconfig_state.h"

#include <gtest/gtest.h>

#include "reply_json_test_util.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::body;

// Without a password the member is left out altogether, which is how a client joins an open
// network and how the missing-password case is made.
json connectRequest(const std::string& ssid, const std::string& bssid, std::optional<std::string> password) {
  json point = {{"ssid", ssid}, {"bssid", bssid}};
  if (password) point["password"] = *password;
  return {{"device", {{"code", "wlan0"}, {"type", "wlan"}, {"dhcp", true}}}, {"point", point}};
}

TEST(Netcfg, MasksAndPrefixes) {
  EXPECT_EQ(maskOf(24), "255.255.255.0");
  EXPECT_EQ(maskOf(32), "255.255.255.255");
  EXPECT_EQ(maskOf(9), "255.128.0.0");
  EXPECT_EQ(prefixOf("255.255.255.0"), 24);
  EXPECT_EQ(prefixOf("255.255.255.255"), 32);
  // Three refusals for three reasons: a gap in the bits, no leading ones at all, and text that is
  // not a full dotted quad.
  EXPECT_EQ(prefixOf("255.0.255.0"), std::nullopt);
  EXPECT_EQ(prefixOf("0.0.0.0"), std::nullopt);
  EXPECT_EQ(prefixOf("255.255.255"), std::nullopt);
}

TEST(Netcfg, ScanWritesItsNumbersAsTextAndMarksTheJoinedNetwork) {
  Netcfg n;
  // Sets the join directly rather than through wifiConnect; this is the third default network,
  // hence index 2 below.
  n.wifiJoined = "02:aa:00:00:00:03";
  const auto networks = body(wifiScan(n))["networks"];
  ASSERT_EQ(networks.size(), n.wifiNetworks.size());
  EXPECT_EQ(networks[0]["frequency"], "5180");
  EXPECT_EQ(networks[0]["signalLevel"], "-48");
  EXPECT_EQ(networks[0]["encrypted"], true);
  EXPECT_EQ(networks[2]["connected"], true);
  EXPECT_EQ(networks[2]["flags"], "[ESS]");
  // A signal of 0 is still written as the text "0", not left out.
  EXPECT_EQ(networks[5]["signalLevel"], "0");
}

TEST(Netcfg, JoinsWithTheRightPasswordOnly) {
  struct Case {
    json request;
    std::string status;
    std::string joined;
  };
  // The encrypted cases try a wrong, a missing and a right password. The second access point is
  // picked by its BSSID although the first has the same name, and one network is found by name
  // alone.
  const std::vector<Case> cases = {
      {connectRequest("Velorin-Office", "02:aa:00:00:00:01", "wrong"), "FAILED", ""},
      {connectRequest("Velorin-Office", "02:aa:00:00:00:01", std::nullopt), "FAILED", ""},
      {connectRequest("Velorin-Office", "02:aa:00:00:00:02", "office-pass-1"), "COMPLETED", "02:aa:00:00:00:02"},
      {connectRequest("Guest", "02:aa:00:00:00:03", std::nullopt), "COMPLETED", "02:aa:00:00:00:03"},
      {connectRequest("Warehouse Wi-Fi ✓", "", "p@ss 'quoted' \"x\""), "COMPLETED", "02:aa:00:00:00:04"},
      {connectRequest("Nowhere", "", "x"), "FAILED", ""},
  };
  for (const auto& c : cases) {
    // A fresh state for each case keeps one join from showing up in the next.
    Netcfg n;
    const auto reply = body(wifiConnect(n, c.request, base::Clock::now()));
    EXPECT_EQ(reply["status"], c.status) << c.request;
    // The error text has to be empty exactly when the join completes, so the check works in both
    // directions.
    EXPECT_EQ(reply["error"] == "", c.status == "COMPLETED") << reply;
    EXPECT_EQ(n.wifiJoined, c.joined) << c.request;
  }
}

TEST(Netcfg, APendingJoinCompletesLaterAndLeaveDisconnects) {
  Netcfg n;
  n.wifiReport = "pending";
  n.wifiConnectMs = 500;
  const auto t0 = base::Clock::now();
  EXPECT_EQ(body(wifiConnect(n, connectRequest("Guest", "", std::nullopt), t0))["status"], "ASSOCIATING");
  EXPECT_EQ(body(wifiStatus(n, t0 + 100ms))["state"], "ASSOCIATING");
  // Exactly 500 ms after the request the join is due. This status call is what completes it, since
  // no timer runs.
  const auto done = body(wifiStatus(n, t0 + 500ms));
  EXPECT_EQ(done["state"], "COMPLETED");
  EXPECT_EQ(done["ssid"], "Guest");
  wifiDisconnect(n);
  EXPECT_EQ(body(wifiStatus(n, t0 + 1s))["state"], "DISCONNECTED");
}

TEST(Netcfg, EthernetChangesAreCheckedBeforeTheyAreTaken) {
  const Netcfg n;
  // Starts from a valid static configuration and overwrites only the members given, so each case
  // differs from a good request in one respect.
  auto config = [](json changes) {
    json c = {{"code", "eth0"},          {"type", "eth"}, {"dhcp", false},      {"ip", "10.78.0.60"},
              {"mask", "255.255.255.0"}, {"gateway", ""}, {"dns", {"1.1.1.1"}}, {"primary", true}};
    // An empty pair of braces makes a null json, and update would throw on that; it stands for the
    // unchanged configuration.
    if (changes.is_object()) c.update(changes);
    return c;
  };
  struct Case {
    json config;
    int status;
  };
  // The DHCP case passes with empty ip and mask because they are not looked at. A gateway of one
  // space is not empty, so it is checked as an address and fails. The text "false" is refused
  // where a boolean is needed.
  const std::vector<Case> cases = {
      {config({}), 200},
      {config({{"dns", nullptr}}), 200},
      {config({{"dhcp", true}, {"ip", ""}, {"mask", ""}}), 200},
      {config({{"code", "eth9"}}), 404},
      {config({{"type", "wlan"}}), 400},
      {config({{"ip", "10.78.0"}}), 400},
      {config({{"mask", "255.0.255.0"}}), 400},
      {config({{"gateway", " "}}), 400},
      {config({{"dns", {"1.1.1.1", "x"}}}), 400},
      {config({{"dhcp", "false"}}), 400},
  };
  for (const auto& c : cases) {
    EthChange change;
    EXPECT_EQ(ethernetChange(n, c.config, "eth0", change).status, c.status) << c.config;
  }
  EthChange change;
  ASSERT_EQ(ethernetChange(n, config({{"mask", "255.255.0.0"}, {"gateway", "10.78.0.1"}}), "eth0", change).status, 200);
  EXPECT_EQ(change.ip, "10.78.0.60");
  EXPECT_EQ(change.prefix, 16);
  EXPECT_EQ(change.gateway, "10.78.0.1");
  EXPECT_EQ(change.dns, std::vector<std::string>{"1.1.1.1"});
}

TEST(Netcfg, PatchChecksItsMembers) {
  Netcfg n;
  std::string error;
  // Each refused patch leaves n as it was, so the accepted one below starts from the defaults.
  EXPECT_FALSE(patchNetcfg(n, {{"wifi_joined", "02:00:00:00:00:99"}}, error));
  EXPECT_FALSE(patchNetcfg(n, {{"wifi_report", "later"}}, error));
  EXPECT_FALSE(patchNetcfg(n, {{"netcfg_dhcp_address", "nope"}}, error));
  // The new list and the join arrive together, which passes only because the list is taken over
  // before the join is checked against it.
  ASSERT_TRUE(patchNetcfg(
      n, {{"wifi_networks", {{{"ssid", "A"}, {"bssid", "b1"}, {"signal", -30}}}}, {"wifi_joined", "b1"}}, error))
      << error;
  json out;
  netcfgToJson(n, out);
  EXPECT_EQ(out["wifi_joined"], "b1");
  EXPECT_EQ(out["wifi_networks"][0]["signal"], -30);
}

}  // namespace
}  // namespace fixdesk::sim
