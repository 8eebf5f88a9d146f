/*
 * Registers the agent's HTTP routes on the given server. The handlers keep references to the
 * appliance, power cycle, logs and journal, so these must outlive the server. Reboot and log
 * creation share their handlers with a hook that runs ahead of routing.
 */
#include "agent_api.h"

#include <map>
#include <string>

namespace fixdesk::sim {
namespace {

using nlohmann::json;

void reply(httplib::Response& res, int status, const json& doc) {
  res.status = status;
  res.set_content(doc.dump(), "application/json");
}

// curl's bare "-X POST" sends no Content-Length, which the server library answers with 400 before
// routing; such requests are taken here first.
void bodylessPosts(httplib::Server& server, std::map<std::string, httplib::Server::Handler> handlers) {
  // The server holds a single pre-routing handler, so another call would replace this one. A
  // request with either length header is left to ordinary routing, which reaches the same handler.
  server.set_pre_routing_handler([handlers = std::move(handlers)](const httplib::Request& req, httplib::Response& res) {
    auto h = handlers.find(req.path);
    if (req.method != "POST" || h == handlers.end() || req.has_header("Content-Length") ||
        req.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    h->second(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
}

}  // namespace

void addAgentApi(httplib::Server& server, Appliance& appliance, PowerCycle& power, LogCollection& logs,
                 Journal& journal) {
  server.Get("/ping", [&appliance](const httplib::Request&, httplib::Response& res) {
    reply(res, 200, {{"version", appliance.snapshot().agentVersion}});
  });
  server.Post("/recover", [&appliance, &power, &journal](const httplib::Request& req, httplib::Response& res) {
    // With exceptions off, malformed text parses to a discarded value, which is no object and so
    // gets the 400 below.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("factory_reset") || !body["factory_reset"].is_boolean() ||
        !body.contains("branch") || !body["branch"].is_string()) {
      reply(res, 400, {{"error", "expected {\"factory_reset\":bool,\"branch\":text}"}});
      return;
    }
    RecoveryRun run;
    const bool factoryReset = body["factory_reset"].get<bool>();
    // The run is filled in only on acceptance; a refusal answers 409 with its reason and leaves
    // the journal alone.
    if (auto why = appliance.acceptRecovery(factoryReset, body["branch"].get<std::string>(), run); !why.empty()) {
      reply(res, 409, {{"error", why}});
      return;
    }
    // An accepted request is echoed byte for byte.
    res.set_content(req.body, "application/json");
    journal.add("velorin-agent[812]", std::string("recovery started") + (factoryReset ? " with a factory reset" : ""));
    // A run set to fail at a step schedules no reset. The settle time is read from the current
    // state, whereas the run carries its own copy of the steps.
    if (factoryReset && run.failStep.empty()) power.scheduleFactoryReset(run, appliance.snapshot().settleMs);
  });
  auto reboot = [&power, &journal](const httplib::Request&, httplib::Response& res) {
    const bool started = power.requestReboot();
    if (started) journal.add("velorin-agent[812]", "reboot requested");
    // When requestReboot returns false the answer is still 200, with "already" true and no journal
    // entry.
    reply(res, 200, {{"rebooting", true}, {"already", !started}});
  };
  server.Post("/reboot", reboot);
  auto createLogs = [&logs](const httplib::Request&, httplib::Response& res) { send(res, logs.create()); };
  server.Post("/system/logs/create", createLogs);
  server.Get("/system/logs/result", [&logs](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("task_id")) {
      reply(res, 400, {{"error", "task_id is missing"}});
      return;
    }
    send(res, logs.result(req.get_param_value("task_id")));
  });
  bodylessPosts(server, {{"/reboot", reboot}, {"/system/logs/create", createLogs}});
}

}  // namespace fixdesk::sim
