/*
 * Fixes the JSON form of the records without any connection: which number texts are accepted,
 * which keys are written in which order, and what reading does with extra, missing or mistyped
 * values. Comparing dumped text checks the key order; comparing parsed records checks that nothing
 * is lost on the way.
 */
#include "netconfig/records.h"

#include <gtest/gtest.h>

namespace fixdesk::netconfig {
namespace {

using base::Json;

// Covers both ways a number can be refused: a value that is not a string, and text that is not
// entirely a number. "2412.5" stops at the dot, " 2412" fails on the space, "-" has no digits, and
// the twenty nines exceed a 64-bit integer.
TEST(Records, WifiNumbersAreDecimalTextsBothWays) {
  struct Case {
    std::string json;
    bool ok;
    std::int64_t frequency;
    std::int64_t signal;
  } cases[] = {
      {R"({"frequency":"2412","signalLevel":"-67"})", true, 2412, -67},
      {R"({"ssid":"x"})", true, 0, 0},
      {R"({"frequency":null})", true, 0, 0},
      {R"({"frequency":2412})", false, 0, 0},
      {R"({"frequency":"2412.5"})", false, 0, 0},
      {R"({"frequency":" 2412"})", false, 0, 0},
      {R"({"frequency":""})", false, 0, 0},
      {R"({"signalLevel":"-"})", false, 0, 0},
      {R"({"signalLevel":"99999999999999999999"})", false, 0, 0},
      {R"({"signalLevel":true})", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (!c.ok) {
      EXPECT_THROW((void)Json::parse(c.json).get<WifiNetwork>(), Json::exception);
      continue;
    }
    auto n = Json::parse(c.json).get<WifiNetwork>();
    EXPECT_EQ(n.Frequency, c.frequency);
    EXPECT_EQ(n.SignalLevel, c.signal);
    // Starts from the decoded record, so a key that was missing or null in the input is written as
    // "0".
    const Json back = n;
    EXPECT_EQ(back["frequency"], std::to_string(c.frequency));
    EXPECT_EQ(back["signalLevel"], std::to_string(c.signal));
  }
}

TEST(Records, KeysAndOrderTowardsTheService) {
  const EthernetConfig eth{"eth0", "eth", false, "10.0.0.2", "255.255.255.0", "10.0.0.1", std::nullopt, true};
  EXPECT_EQ(Json(eth).dump(), R"({"code":"eth0","type":"eth","dhcp":false,"ip":"10.0.0.2","mask":"255.255.255.0",)"
                              R"("gateway":"10.0.0.1","dns":null,"primary":true})");
  // The empty password must leave no key in "point"; the next step sets one and expects it to
  // appear.
  WifiConnectRequest req{EthernetConfig{"wlan0", "wlan", true, "", "", "", {{"1.1.1.1"}}, false},
                         AccessPoint{"home", "aa:bb", ""}};
  EXPECT_EQ(Json(req).dump(), R"({"device":{"code":"wlan0","type":"wlan","dhcp":true,"ip":"","mask":"","gateway":"",)"
                              R"("dns":["1.1.1.1"],"primary":false},"point":{"ssid":"home","bssid":"aa:bb"}})");
  req.Point.Password = "pw";
  EXPECT_EQ(Json(req)["point"], (Json{{"ssid", "home"}, {"bssid", "aa:bb"}, {"password", "pw"}}));
  EXPECT_EQ(Json(req).get<WifiConnectRequest>(), req);
}

TEST(Records, InterfaceFromTheService) {
  auto i = Json::parse(R"({"code":"eth0","type":"eth","mac":"m","dhcp":true,"ip":"1","mask":"2","dns":["8.8.8.8"],
      "gateway":"3","metric":100,"primary":true,"ssid":"","is_up":true,"extra":1})")
               .get<NetworkInterface>();
  EXPECT_EQ(i, (NetworkInterface{"eth0", "eth", "m", true, "1", "2", {"8.8.8.8"}, "3", 100, true, "", true}));
  EXPECT_EQ(Json(i)["is_up"], true);
  // The metric is a plain JSON number, so text is refused here, the reverse of the Wi-Fi numbers.
  EXPECT_THROW((void)Json::parse(R"({"metric":"100"})").get<NetworkInterface>(), Json::exception);
}

}  // namespace
}  // namespace fixdesk::netconfig
