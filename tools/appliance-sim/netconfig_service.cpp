/*
 * Serves the appliance's network configuration over HTTP: interface status, Wi-Fi scan, join and
 * leave, and changes to the ethernet address. Handlers work on the shared Appliance state, while
 * the ethernet addressing is read from and applied to the Host. An ethernet change takes two
 * steps: ethernet() validates it and answers at once, then change_ calls apply() after a delay,
 * because restarting the interface cuts the connection the answer travels on. POST requests are
 * recorded before they are parsed, so even rejected bodies can be inspected later.
 */
#include "netconfig_service.h"

#include <fmt/core.h>

namespace fixdesk::sim {

using nlohmann::json;
using std::chrono::milliseconds;

namespace {

// Returns either the MACs or the codes of the same interfaces in the same order, so that status()
// can pass two lists whose entries match by position.
std::vector<std::string> wlanInterfaces(const ApplianceState& s, bool macs) {
  std::vector<std::string> out;
  for (const auto& i : s.interfaces)
    if (i.code.starts_with("wlan")) out.push_back(macs ? i.mac : i.code);
  return out;
}

bool isWlan(const ApplianceState& s, const std::string& code) {
  const auto codes = wlanInterfaces(s, false);
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

HttpReply noWifi(const std::string& code) {
  return HttpReply::json(404, {{"error", "no Wi-Fi interface " + code}});
}

}  // namespace

NetconfigService::NetconfigService(Appliance& appliance, Host& host, Journal& journal)
    : appliance_(appliance),
      host_(host),
      journal_(journal),
      change_([this](const EthChange& change, std::stop_token) { apply(change); }) {}

HttpReply NetconfigService::status() {
  const auto eth = host_.observe();
  return HttpReply::json(200, appliance_.read([&](const ApplianceState& s) {
    return interfacesDocument(s.netcfg, eth, wlanInterfaces(s, false), wlanInterfaces(s, true));
  }));
}

HttpReply NetconfigService::ethernet(const std::string& body) {
  // Malformed JSON doesn't throw here; it becomes a discarded value that is handed to
  // ethernetChange with the rest.
  const json config = json::parse(body, nullptr, false);
  EthChange change;
  const auto reply = appliance_.read(
      [&](const ApplianceState& s) { return ethernetChange(s.netcfg, config, host_.observe().code, change); });
  // A rejected change is never scheduled, so the interface stays up and keeps its address.
  if (reply.status != 200) return reply;
  const auto delay = appliance_.read([](const ApplianceState& s) { return s.netcfg.applyMs; });
  change_.schedule(base::Clock::now() + milliseconds(delay), change);
  return reply;
}

void NetconfigService::apply(const EthChange& change) {
  // Starts as the requested static address and is replaced for DHCP by the configured lease, so an
  // address sent along with a DHCP request is ignored. An empty lease means the current address is
  // kept.
  std::string address = change.ip;
  appliance_.update([&](ApplianceState& s) {
    s.netcfg.ethDhcp = change.dhcp;
    s.netcfg.ethDns = change.dns;
    if (change.dhcp) address = s.netcfg.dhcpAddress;
  });
  journal_.add("velorin-netcfg[640]",
               fmt::format("{}: {} {}, restarting the interface", change.code, change.dhcp ? "DHCP" : "static",
                           address.empty() ? "(address kept)" : address));
  // Comes after the state update, so the new settings are already in place when the interface
  // returns and clients ask for its status.
  host_.readdress(address, change.prefix, change.gateway);
  std::fprintf(stderr, "fixdesk-appliance-sim: network change applied to %s\n", change.code.c_str());
}

void NetconfigService::addRoutes(httplib::Server& server) {
  auto record = [this](const httplib::Request& req) { appliance_.record({"netcfg", req.method, req.path, req.body}); };
  server.Get("/network/status", [this](const httplib::Request&, httplib::Response& res) { send(res, status()); });
  // The group excludes '/', so "/network/wifi/wlan0/status" doesn't match this route and reaches
  // the next one.
  server.Get(R"(/network/wifi/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.matches[1];
    send(res,
         appliance_.read([&](const ApplianceState& s) { return isWlan(s, code) ? wifiScan(s.netcfg) : noWifi(code); }));
  });
  server.Get(R"(/network/wifi/([^/]+)/status)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.matches[1];
    send(res, appliance_.update([&](ApplianceState& s) {
      return isWlan(s, code) ? wifiStatus(s.netcfg, base::Clock::now()) : noWifi(code);
    }));
  });
  server.Post("/network/ethernet/connect", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    send(res, ethernet(req.body));
  });
  server.Post("/network/wifi/connect", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    const json request = json::parse(req.body, nullptr, false);
    if (!request.is_object()) return send(res, HttpReply::json(400, {{"message", "the body must be a JSON object"}}));
    const auto device = request.value("device", json::object());
    // A missing or malformed device leaves the code empty, which matches no Wi-Fi interface and
    // ends in the 404 below.
    const std::string code = device.is_object() ? device.value("code", "") : "";
    // The settings are copied out first so that the sleep takes place outside the state callback.
    auto [known, wait, pending] = appliance_.read([&](const ApplianceState& s) {
      return std::tuple{isWlan(s, code), s.netcfg.wifiConnectMs, s.netcfg.wifiReport == "pending"};
    });
    if (!known) return send(res, noWifi(code));
    // Associating takes a while; a "pending" report answers before it is done.
    if (!pending) std::this_thread::sleep_for(milliseconds(wait));
    // The time is taken after any sleep, so it marks the end of the wait and not the arrival of
    // the request.
    send(res, appliance_.update([&](ApplianceState& s) { return wifiConnect(s.netcfg, request, base::Clock::now()); }));
  });
  server.Post("/network/wifi/disconnect", [this, record](const httplib::Request& req, httplib::Response& res) {
    record(req);
    const json request = json::parse(req.body, nullptr, false);
    const std::string code = request.is_object() ? request.value("code", "") : "";
    send(res, appliance_.update(
                  [&](ApplianceState& s) { return isWlan(s, code) ? wifiDisconnect(s.netcfg) : noWifi(code); }));
  });
}

}  // namespace fixdesk::sim
