/*
 * Reaches the recovery agent by building a curl command, running it through the connector's Exec
 * and judging the text that comes back. An Exec error is returned as it stands, before the output
 * is looked at. Because curl runs without -f, an HTTP error status does not fail the command, so
 * only the shape of the reply tells success from refusal.
 */
#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "base/json.h"
#include "base/text.h"
#include "vftool/client.h"

namespace fixdesk::vftool {
namespace {

// The agent listens only on the appliance's loopback, so every call is curl run over SSH.
constexpr std::string_view kAgentURL = "http://localhost:12000";

// Nullopt when the output is not a version reply; a missing version is 0.
std::optional<double> decodeVersion(const std::string& output) {
  // The false makes malformed text yield a discarded value instead of an exception, so an error
  // page such as "404 page not found" ends as nullopt.
  const auto j = base::Json::parse(output, nullptr, false);
  if (j.is_discarded() || !(j.is_object() || j.is_null())) return std::nullopt;
  if (j.is_null()) return 0.0;
  const auto it = j.find("version");
  if (it == j.end() || it->is_null()) return 0.0;
  if (!it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::string recoverBody(const std::string& branch, bool factoryReset) {
  // Recover compares the agent's echo with this text, so key order and the lack of spaces matter.
  // Doubled braces are fmt's escape for one literal brace.
  return fmt::format(R"({{"factory_reset":{},"branch":{}}})", factoryReset, base::quote(branch));
}

base::Result<LogsTask> logsCall(ssh::Connector& conn, const std::string& command) {
  auto out = conn.Exec(command);
  if (out.err) return base::fail(*out.err);
  try {
    // Bad syntax and a field of the wrong type both throw a Json::exception, so one handler covers
    // both.
    return base::Json::parse(out.output).get<LogsTask>();
  } catch (const base::Json::exception&) {
    return base::fail(fmt::format("unexpected logs response: {}", base::trimSpace(out.output)));
  }
}

}  // namespace

base::Result<double> Client::Version(ssh::Connector& conn) const {
  auto out = conn.Exec(fmt::format("curl -s {}/ping", kAgentURL));
  if (out.err) return base::fail(*out.err);
  if (auto version = decodeVersion(out.output)) return *version;
  return base::fail(fmt::format("unparseable version response: {}", base::trimSpace(out.output)));
}

base::Result<void> Client::Recover(ssh::Connector& conn, const std::string& branch, bool factoryReset) const {
  const std::string body = recoverBody(branch, factoryReset);
  auto out = conn.Exec(fmt::format(R"(curl -s -H "Content-Type: application/json" -X POST -d {} {}/recover)",
                                   base::shellQuote(body), kAgentURL));
  if (out.err) return base::fail(*out.err);
  // The agent echoes the body it accepted; anything else is its refusal, shown as it stands.
  if (auto reply = base::trimSpace(out.output); reply != body) {
    return base::fail(fmt::format("unexpected recovery response: {}", reply));
  }
  return {};
}

base::Result<LogsTask> Client::CreateLogsTask(ssh::Connector& conn) const {
  return logsCall(conn, fmt::format("curl -s -X POST {}/system/logs/create", kAgentURL));
}

base::Result<LogsTask> Client::LogsTaskResult(ssh::Connector& conn, const std::string& taskID) const {
  return logsCall(conn, fmt::format("curl -s -G --data-urlencode {} {}/system/logs/result",
                                    base::shellQuote("task_id=" + taskID), kAgentURL));
}

}  // namespace fixdesk::vftool
