/*
 * Holds the simulated network configuration as plain functions over a Netcfg, with no locking or
 * clock of their own: the caller passes in the state and, where it matters, the time. Requests are
 * checked first and change the state only once they pass, and the answer comes back as an
 * HttpReply. A Wi-Fi join either takes effect at once or waits in joining and joinAt until a later
 * status or connect call finds it due. An ethernet change is only checked and translated into an
 * EthChange here; putting it on an interface is left to the caller. Settings are patched on a
 * copy, so a refused patch leaves the old ones whole.
 */
#include "netconfig_state.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace fixdesk::sim {

using nlohmann::json;

namespace {

// These are the keys patchNetcfg reads and netcfgToJson writes. A new setting has to be added in
// all three places, because patchNetcfg skips keys it does not know without an error.
constexpr std::array<std::string_view, 8> kNetconfigMembers = {"eth_dhcp",        "eth_dns",       "netcfg_dhcp_address",
                                                      "netcfg_apply_ms", "wifi_networks", "wifi_connect_ms",
                                                      "wifi_report",     "wifi_joined"};
// What a joined Wi-Fi network's DHCP hands out.
constexpr const char* kWifiIp = "192.168.77.50";
constexpr const char* kWifiGateway = "192.168.77.1";
constexpr int kEthMetric = 100, kWifiMetric = 600;

// inet_pton takes only a full dotted quad, so "10.78.0" is refused, as is an empty string.
bool isIPv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Without a BSSID the first network of that name in list order wins: "Velorin-Office" alone gives
// the 5180 MHz access point. With a BSSID, a name given as well has to match too. The pointer goes
// into n.wifiNetworks and dies when that list changes.
const WifiNet* find(const Netcfg& n, const std::string& ssid, const std::string& bssid) {
  for (const auto& w : n.wifiNetworks)
    if (bssid.empty() ? w.ssid == ssid : (w.bssid == bssid && (ssid.empty() || w.ssid == ssid))) return &w;
  return nullptr;
}

// A join under way that is due completes before anything reads the state.
void settle(Netcfg& n, base::TimePoint now) {
  // The due time itself counts as due: a join started at t0 with 500 ms is complete at exactly t0
  // + 500 ms.
  if (!n.joining.empty() && now >= n.joinAt) {
    n.wifiJoined = n.joining;
    n.joining.clear();
  }
}

// A missing key, a null and a value of another type all read as "", so callers treat them like an
// empty text instead of catching an exception. The document itself has to be an object.
std::string text(const json& doc, const char* key) {
  const auto v = doc.find(key);
  return v != doc.end() && v->is_string() ? v->get<std::string>() : "";
}

HttpReply bad(const std::string& message) {
  return HttpReply::json(400, {{"message", message}});
}

json wifiNetJson(const WifiNet& w) {
  return {{"ssid", w.ssid},     {"bssid", w.bssid},         {"frequency", w.frequency},
          {"signal", w.signal}, {"encrypted", w.encrypted}, {"password", w.password}};
}

}  // namespace

// The default networks cover the awkward cases: two access points sharing a name, an empty name,
// non-ASCII text and quotes, an open network, and a signal of 0. Tests refer to them by position,
// so reordering them breaks those tests.
Netcfg::Netcfg()
    : wifiNetworks({{"Velorin-Office", "02:aa:00:00:00:01", 5180, -48, true, "office-pass-1"},
                    {"Velorin-Office", "02:aa:00:00:00:02", 2437, -71, true, "office-pass-1"},
                    {"Guest", "02:aa:00:00:00:03", 2412, -63, false, ""},
                    {"Warehouse Wi-Fi ✓", "02:aa:00:00:00:04", 2462, -80, true, "p@ss 'quoted' \"x\""},
                    {"", "02:aa:00:00:00:05", 5240, -58, true, "hidden-1"},
                    {"Lab", "02:aa:00:00:00:06", 2412, 0, false, ""}}) {}

std::string maskOf(int prefix) {
  // Zero is handled apart because shifting a 32-bit value by 32 is undefined; larger prefixes are
  // capped at 32. For 9 the shift is 23, which leaves 0xFF800000, or 255.128.0.0.
  const std::uint32_t bits = prefix <= 0 ? 0 : ~std::uint32_t{0} << (32 - std::min(prefix, 32));
  in_addr a{htonl(bits)};
  char out[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &a, out, sizeof out);
}

std::optional<int> prefixOf(const std::string& mask) {
  in_addr a{};
  if (inet_pton(AF_INET, mask.c_str(), &a) != 1) return std::nullopt;
  const std::uint32_t bits = ntohl(a.s_addr);
  const int prefix = std::countl_one(bits);
  if (prefix == 0 || (prefix < 32 && (bits << prefix) != 0)) return std::nullopt;
  return prefix;
}

// The address, gateway and link state come from what was observed, while dhcp and dns come from
// the settings. Joins are not settled here since n is const, so one that is due but not yet
// settled still shows as not joined.
json interfacesDocument(const Netcfg& n, const EthObserved& eth, const std::vector<std::string>& wlanCodes,
                        const std::vector<std::string>& wlanMacs) {
  json list = json::array();
  list.push_back({{"code", eth.code},
                  {"type", "eth"},
                  {"mac", eth.mac},
                  {"dhcp", n.ethDhcp},
                  {"ip", eth.ip},
                  {"mask", eth.ip.empty() ? "" : maskOf(eth.prefix)},
                  {"dns", n.ethDns},
                  {"gateway", eth.gateway},
                  {"metric", kEthMetric},
                  {"primary", true},
                  {"ssid", ""},
                  {"is_up", eth.up}});
  // Null also when the joined BSSID is no longer in the list, which can happen after the networks
  // are patched; the Wi-Fi interfaces then show no address.
  const WifiNet* joined = n.wifiJoined.empty() ? nullptr : find(n, "", n.wifiJoined);
  // There is one joined network for the whole appliance, so each Wi-Fi interface reports the same
  // name and address. A code without a matching MAC gets an empty one.
  for (std::size_t i = 0; i < wlanCodes.size(); ++i) {
    list.push_back({{"code", wlanCodes[i]},
                    {"type", "wlan"},
                    {"mac", i < wlanMacs.size() ? wlanMacs[i] : ""},
                    {"dhcp", true},
                    {"ip", joined ? kWifiIp : ""},
                    {"mask", joined ? "255.255.255.0" : ""},
                    {"dns", joined ? json::array({kWifiGateway}) : json::array()},
                    {"gateway", joined ? kWifiGateway : ""},
                    {"metric", kWifiMetric},
                    {"primary", false},
                    {"ssid", joined ? joined->ssid : ""},
                    {"is_up", true}});
  }
  return {{"interfaces", list}};
}

HttpReply wifiScan(const Netcfg& n) {
  json list = json::array();
  // The connected mark compares BSSIDs, so of two access points with one name only the joined one
  // is marked. The check for an empty wifiJoined keeps a network with an empty BSSID from being
  // marked when nothing is joined.
  for (const auto& w : n.wifiNetworks)
    list.push_back({{"bssid", w.bssid},
                    {"ssid", w.ssid},
                    // The service writes its numbers as texts.
                    {"frequency", std::to_string(w.frequency)},
                    {"signalLevel", std::to_string(w.signal)},
                    {"flags", w.encrypted ? "[WPA2-PSK-CCMP][ESS]" : "[ESS]"},
                    {"connected", !n.wifiJoined.empty() && w.bssid == n.wifiJoined},
                    {"encrypted", w.encrypted}});
  return HttpReply::json(200, {{"networks", list}});
}

HttpReply wifiStatus(Netcfg& n, base::TimePoint now) {
  settle(n, now);
  if (!n.joining.empty()) {
    // The network may have been patched out of the list during the wait; its name is then empty,
    // but the BSSID is still reported.
    const WifiNet* w = find(n, "", n.joining);
    return HttpReply::json(200, {{"state", "ASSOCIATING"}, {"ssid", w ? w->ssid : ""}, {"bssid", n.joining}});
  }
  const WifiNet* w = n.wifiJoined.empty() ? nullptr : find(n, "", n.wifiJoined);
  if (!w) return HttpReply::json(200, {{"state", "DISCONNECTED"}, {"ssid", ""}, {"bssid", ""}});
  return HttpReply::json(200, {{"state", "COMPLETED"}, {"ssid", w->ssid}, {"bssid", w->bssid}});
}

HttpReply wifiConnect(Netcfg& n, const json& request, base::TimePoint now) {
  // Settling first means a join already due counts as done, so a request that fails below leaves
  // it in place.
  settle(n, now);
  const auto device = request.find("device");
  const auto point = request.find("point");
  if (device == request.end() || !device->is_object() || point == request.end() || !point->is_object())
    return bad("expected {\"device\":{...},\"point\":{...}}");
  // Failures from here on are answered with status 200 and "FAILED" in the body, and return before
  // any join state changes, so a wrong password does not drop the present network.
  const WifiNet* w = find(n, text(*point, "ssid"), text(*point, "bssid"));
  if (!w) return HttpReply::json(200, {{"status", "FAILED"}, {"error", "network not found"}});
  // A missing password reads as "" and fails like a wrong one on an encrypted network whose
  // password is not empty. On an open network the password is ignored.
  if (w->encrypted && text(*point, "password") != w->password)
    return HttpReply::json(200, {{"status", "FAILED"}, {"error", "authentication failed: wrong password"}});
  if (n.wifiReport == "pending") {
    n.joining = w->bssid;
    n.joinAt = now + std::chrono::milliseconds(n.wifiConnectMs);
    // The old network is left at once, so nothing is joined until settle completes the new join.
    n.wifiJoined.clear();
    return HttpReply::json(200, {{"status", "ASSOCIATING"}, {"error", ""}});
  }
  // Drops a join still waiting, which would otherwise replace this one when it came due.
  n.joining.clear();
  n.wifiJoined = w->bssid;
  return HttpReply::json(200, {{"status", "COMPLETED"}, {"error", ""}});
}

HttpReply wifiDisconnect(Netcfg& n) {
  n.joining.clear();
  n.wifiJoined.clear();
  return HttpReply::json(200, {{"status", "DISCONNECTED"}});
}

// Fills change while it checks, so after a refusal it may be half written; use it only when the
// status is 200.
HttpReply ethernetChange(const Netcfg&, const json& config, const std::string& ethCode, EthChange& change) {
  if (!config.is_object()) return bad("the body must be a JSON object");
  change.code = text(config, "code");
  if (change.code != ethCode) return HttpReply::json(404, {{"error", "no ethernet interface " + change.code}});
  if (text(config, "type") != "eth") return bad("type must be eth for " + change.code);
  const auto dhcp = config.find("dhcp");
  if (dhcp == config.end() || !dhcp->is_boolean()) return bad("dhcp must be true or false");
  change.dhcp = dhcp->get<bool>();
  change.dns.clear();
  // A missing or null dns means an empty list, not an error.
  if (const auto dns = config.find("dns"); dns != config.end() && !dns->is_null()) {
    if (!dns->is_array()) return bad("dns must be a list of addresses");
    for (const auto& d : *dns) {
      if (!d.is_string() || !isIPv4(d.get<std::string>())) return bad("dns server " + d.dump() + " is not an address");
      change.dns.push_back(d.get<std::string>());
    }
  }
  change.gateway = text(config, "gateway");
  // This runs before the DHCP branch, so a malformed gateway is refused even when DHCP would
  // discard it.
  if (!change.gateway.empty() && !isIPv4(change.gateway))
    return bad("gateway " + change.gateway + " is not an address");
  // With DHCP, ip and mask are not even checked. The empty address and zero prefix tell whoever
  // applies the change to keep the present ones.
  if (change.dhcp) {
    change.ip.clear();
    change.prefix = 0;
    change.gateway.clear();  // DHCP hands out its own
  } else {
    change.ip = text(config, "ip");
    const auto prefix = prefixOf(text(config, "mask"));
    if (!isIPv4(change.ip)) return bad("ip " + change.ip + " is not an address");
    if (!prefix) return bad("mask " + text(config, "mask") + " is not a subnet mask");
    change.prefix = *prefix;
  }
  return HttpReply::json(200, {{"status", "applying"}});
}

bool patchNetcfg(Netcfg& n, const json& patch, std::string& error) {
  // Everything is read into a copy that replaces n only at the end. A refusal or an exception from
  // nlohmann::json, such as for a value of the wrong type or a network without a bssid, therefore
  // leaves n untouched.
  Netcfg next = n;
  if (patch.contains("eth_dhcp")) next.ethDhcp = patch.at("eth_dhcp").get<bool>();
  if (patch.contains("eth_dns")) next.ethDns = patch.at("eth_dns").get<std::vector<std::string>>();
  if (patch.contains("netcfg_dhcp_address")) {
    next.dhcpAddress = patch.at("netcfg_dhcp_address").get<std::string>();
    if (!next.dhcpAddress.empty() && !isIPv4(next.dhcpAddress)) {
      error = "netcfg_dhcp_address must be an IPv4 address or empty";
      return false;
    }
  }
  if (patch.contains("netcfg_apply_ms")) next.applyMs = patch.at("netcfg_apply_ms").get<std::int64_t>();
  if (patch.contains("wifi_connect_ms")) next.wifiConnectMs = patch.at("wifi_connect_ms").get<std::int64_t>();
  if (next.applyMs < 0 || next.wifiConnectMs < 0) {
    error = "netcfg_apply_ms and wifi_connect_ms must not be negative";
    return false;
  }
  if (patch.contains("wifi_report")) {
    next.wifiReport = patch.at("wifi_report").get<std::string>();
    if (next.wifiReport != "completed" && next.wifiReport != "pending") {
      error = "wifi_report must be completed or pending";
      return false;
    }
  }
  if (patch.contains("wifi_networks")) {
    next.wifiNetworks.clear();
    for (const auto& w : patch.at("wifi_networks"))
      next.wifiNetworks.push_back({.ssid = w.value("ssid", ""),
                                   .bssid = w.at("bssid").get<std::string>(),
                                   .frequency = w.value("frequency", std::int64_t{2412}),
                                   .signal = w.value("signal", std::int64_t{-60}),
                                   .encrypted = w.value("encrypted", false),
                                   .password = w.value("password", "")});
  }
  // Comes after wifi_networks so that one patch can bring a new list and join a network from it.
  // Setting the joined network also cancels a join under way.
  if (patch.contains("wifi_joined")) {
    next.wifiJoined = patch.at("wifi_joined").get<std::string>();
    next.joining.clear();
    if (!next.wifiJoined.empty() && !find(next, "", next.wifiJoined)) {
      error = "wifi_joined must be the bssid of one of wifi_networks, or empty";
      return false;
    }
  }
  n = std::move(next);
  return true;
}

// A join under way is not written out, so during one wifi_joined is empty.
void netcfgToJson(const Netcfg& n, json& out) {
  out["eth_dhcp"] = n.ethDhcp;
  out["eth_dns"] = n.ethDns;
  out["netcfg_dhcp_address"] = n.dhcpAddress;
  out["netcfg_apply_ms"] = n.applyMs;
  json nets = json::array();
  for (const auto& w : n.wifiNetworks) nets.push_back(wifiNetJson(w));
  out["wifi_networks"] = nets;
  out["wifi_connect_ms"] = n.wifiConnectMs;
  out["wifi_report"] = n.wifiReport;
  out["wifi_joined"] = n.wifiJoined;
}

bool isNetcfgMember(const std::string& key) {
  return std::find(kNetconfigMembers.begin(), kNetconfigMembers.end(), key) != kNetconfigMembers.end();
}

}  // namespace fixdesk::sim
