/*
 * Answers HTTP requests with JSON built from the appliance's state. The device paths share one
 * handler, which copies the state, lets a scripted fault delay or replace the answer, and
 * otherwise passes the copy to the builder for that path. Because the builders work on a copy, a
 * slow answer does not keep the state locked. The control paths skip the faults, so a test can
 * still lift one that holds up the device paths.
 */
#include "device_api.h"

#include <chrono>
#include <functional>
#include <thread>

namespace fixdesk::sim {
namespace {

using nlohmann::json;

json systemInfo(const ApplianceState& s, bool withDevice) {
  json doc = {{"software", {{"version", s.version}, {"tag", s.tag}}}};
  if (withDevice) doc["device"] = {{"pretty_model_name", s.model}, {"pretty_serial_number", s.serial}};
  return doc;
}

json networkStatus(const ApplianceState& s) {
  json list = json::array();
  for (const auto& i : s.interfaces) list.push_back({{"code", i.code}, {"mac", i.mac}});
  return list;
}

// Before any recovery the appliance reports the one it was installed with.
json recoveryStatus(const ApplianceState& s) {
  json doc;
  if (s.recovery) {
    doc = recoveryDocument(*s.recovery, base::Clock::now());
  } else {
    doc = {{"factory_reset", false}, {"branch", s.tag}, {"in_progress", false}, {"error", ""}};
    doc["steps"] = json::array();
    for (const auto& name : s.steps) doc["steps"].push_back({{"name", name}, {"completed", true}, {"error", ""}});
    doc["started_at"] = "2026-01-05T10:00:00Z";
    doc["finished_at"] = "2026-01-05T10:12:30Z";
  }
  // Applies on top of either document: even a finished run is shown as under way, while its steps
  // keep their own marks.
  if (s.recoveryBusy) {
    doc["in_progress"] = true;
    doc["finished_at"] = nullptr;
  }
  return doc;
}

json healthCheckStatus(const ApplianceState& s) {
  json doc = {{"in_progress", s.healthBusy}, {"error", ""}};
  // Only the disk point follows the busy flag; network stays finished throughout.
  doc["points"] =
      json::array({{{"name", "disk"}, {"in_progress", s.healthBusy}, {"finished", !s.healthBusy}, {"OK", true}},
                   {{"name", "network"}, {"in_progress", false}, {"finished", true}, {"OK", true}}});
  doc["started_at"] = "2026-01-05T09:00:00Z";
  doc["finished_at"] = s.healthBusy ? json(nullptr) : json("2026-01-05T09:01:00Z");
  return doc;
}

using Document = std::function<json(const ApplianceState&)>;

void serve(Appliance& appliance, const std::string& path, const Document& document, httplib::Server& server) {
  // Path and document are copied into the handler, which runs long after this call has returned.
  // The appliance is held by reference and has to outlive the server's last request.
  server.Get(path, [&appliance, path, document](const httplib::Request&, httplib::Response& res) {
    auto s = appliance.snapshot();
    if (faultCovers(s.fault, path)) {
      const auto& f = s.fault;
      if (f.mode == "silent") {
        if (!appliance.waitWhileSilent(path)) return;
        // A patch may have ended the wait, so the copy taken before it is out of date.
        s = appliance.snapshot();
      } else if (f.mode == "slow") {
        // The answer still shows the state from before the delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
      } else if (f.mode == "status") {
        res.status = f.status;
        res.set_content(json{{"error", "simulated failure"}}.dump(), "application/json");
        return;
      } else if (f.mode == "nonjson") {
        res.set_content("<html><body>maintenance</body></html>", "text/html");
        return;
      } else if (f.mode == "nodevice" && path == "/system/info") {
        // On the other paths this mode changes nothing, and they get their usual document.
        res.set_content(systemInfo(s, false).dump(), "application/json");
        return;
      }
    }
    res.set_content(document(s).dump(), "application/json");
  });
}

}  // namespace

void addDeviceApi(httplib::Server& server, Appliance& appliance) {
  serve(
      appliance, "/system/info", [](const ApplianceState& s) { return systemInfo(s, true); }, server);
  serve(appliance, "/network/status", networkStatus, server);
  serve(appliance, "/recovery/status", recoveryStatus, server);
  serve(appliance, "/health-check/status", healthCheckStatus, server);
}

void addControlApi(httplib::Server& server, Appliance& appliance) {
  server.Get("/received", [&appliance](const httplib::Request&, httplib::Response& res) {
    const auto doc = appliance.read([](const ApplianceState& s) { return receivedJson(s.received); });
    res.set_content(doc.dump(), "application/json");
  });
  server.Get("/state", [&appliance](const httplib::Request&, httplib::Response& res) {
    res.set_content(toJson(appliance.snapshot()).dump(), "application/json");
  });
  server.Post("/state", [&appliance](const httplib::Request& req, httplib::Response& res) {
    json patch = json::parse(req.body, nullptr, false);
    std::string error;
    // Parsing without exceptions marks bad input as discarded, and the short circuit keeps such a
    // value away from the state.
    if (patch.is_discarded() || !appliance.patch(patch, error)) {
      res.status = 400;
      res.set_content(json{{"error", patch.is_discarded() ? "body is not JSON" : error}}.dump(), "application/json");
      return;
    }
    res.set_content(toJson(appliance.snapshot()).dump(), "application/json");
  });
}

}  // namespace fixdesk::sim
