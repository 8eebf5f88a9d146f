/*
 * Puts the support service behind HTTP routes. Handlers answer 503 while the service is disabled
 * and otherwise run one rs function inside appliance.update, with the wall clock read at that
 * moment. The POST routes share serveWrite, which records the body, checks the sender, the JSON
 * and the credentials in that order, and only then runs the route's own step. A step that returns
 * 200 also leaves a journal entry.
 */
#include "remote_support_api.h"

namespace fixdesk::sim {
namespace {

using nlohmann::json;

// Compares the peer address of the connection as text. A request the appliance sends to its own
// LAN address arrives with that address and does not match.
bool fromLoopback(const httplib::Request& req) {
  return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
}

bool enabled(Appliance& appliance) {
  return appliance.read([](const ApplianceState& s) { return s.remoteSupport.settings.enabled; });
}

// A missing key and a value that is not a string both come back as "", so callers treat a numeric
// username like an absent one.
std::string text(const json& body, const char* key) {
  const auto v = body.find(key);
  return v != body.end() && v->is_string() ? v->get<std::string>() : "";
}

using Write = std::function<HttpReply(RemoteSupport&, const json& body, WallClock::time_point now)>;

// What every write goes through before its own step.
// A done write is noted in the journal as `event`.
void serveWrite(httplib::Server& server, Appliance& appliance, Journal& journal, const LoginCheck& login,
                const std::string& path, const std::string& event, Write write) {
  // The handler runs long after this function returns, so strings and callbacks are copied;
  // appliance and journal are held by reference and must outlive the server.
  server.Post(path, [&appliance, &journal, login, path, event, write](const httplib::Request& req,
                                                                      httplib::Response& res) {
    // Recording comes before every check, so refused writes and those sent while the service is
    // disabled are kept as well.
    appliance.record({"remote-support", req.method, path, req.body});
    if (!enabled(appliance)) return send(res, HttpReply::empty(503));
    if (!fromLoopback(req))
      return send(res, HttpReply::json(403, {{"error", "remote support can only be changed on the appliance itself"}}));
    // With exceptions turned off, broken JSON yields a discarded value, which is no object and so
    // gets the same 400 as an array or a number.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return send(res, HttpReply::json(400, {{"error", "the body must be a JSON object"}}));
    // Without a password the request is authorized by the admin session that sends it.
    const std::string password = text(body, "password");
    if (!password.empty() && !login(text(body, "username"), password))
      return send(res, HttpReply::json(401, {{"message", "the device username or password is wrong"}}));
    const auto reply =
        appliance.update([&](ApplianceState& s) { return write(s.remoteSupport, body, WallClock::now()); });
    // A 400, 404 or 409 from the step leaves no journal entry.
    if (reply.status == 200) journal.add("velorin-support[977]", event);
    send(res, reply);
  });
}

}  // namespace

void addRemoteSupportApi(httplib::Server& server, Appliance& appliance, Journal& journal, LoginCheck login) {
  server.Get("/remote-support/status", [&appliance](const httplib::Request&, httplib::Response& res) {
    if (!enabled(appliance)) return send(res, HttpReply::empty(503));
    // Even a status read goes through update, since it may close an overdue session and refresh
    // its record.
    send(res, appliance.update([](ApplianceState& s) { return rsStatus(s.remoteSupport, WallClock::now()); }));
  });
  server.Get("/remote-support/history", [&appliance](const httplib::Request& req, httplib::Response& res) {
    if (!enabled(appliance)) return send(res, HttpReply::empty(503));
    // A missing parameter gives an empty string, which rsHistory turns into its default count.
    const auto count = req.get_param_value("count");
    send(res, appliance.update([&](ApplianceState& s) { return rsHistory(s.remoteSupport, count, WallClock::now()); }));
  });
  serveWrite(server, appliance, journal, login, "/remote-support/request", "support access granted",
             [](RemoteSupport& rs, const json& body, WallClock::time_point now) {
               // Only this route insists on a username, with or without a password; rsRequest
               // itself does not look at it.
               if (text(body, "username").empty()) return HttpReply::json(400, {{"message", "username is required"}});
               return rsRequest(rs, body, now);
             });
  serveWrite(server, appliance, journal, login, "/remote-support/revoke", "support access revoked",
             [](RemoteSupport& rs, const json&, WallClock::time_point now) { return rsRevoke(rs, now); });
  serveWrite(server, appliance, journal, login, "/remote-support/history/delete", "support session deleted",
             [](RemoteSupport& rs, const json& body, WallClock::time_point now) {
               const std::string id = text(body, "session_id");
               // A history record loaded without an id has an empty one, so an empty id must not
               // get as far as rsDelete, where it would match.
               if (id.empty()) return HttpReply::json(400, {{"message", "session_id is required"}});
               return rsDelete(rs, id, now);
             });
}

}  // namespace fixdesk::sim
