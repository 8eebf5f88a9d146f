/*
 * Talks to an appliance's remote-support endpoints by two routes. Writes build a JSON body and
 * send it through curl on the appliance, over the given SSH connection. Reads fetch the URL that
 * deviceURL makes with the HTTP client and decode the body into a record. Both routes word a
 * refusal through the same helper, but only reads turn a 503 into ErrRemoteSupportDisabled.
 */
#include "remotesupport/client.h"

#include <fmt/format.h>

#include <chrono>
#include <string_view>

#include "base/context.h"
#include "base/json.h"
#include "base/json_parse.h"
#include "base/text.h"
#include "curlssh/curl.h"

namespace fixdesk::remotesupport {

// One shared value, so that callers can recognise the case with base::errorIs instead of by its
// text.
const base::Error ErrRemoteSupportDisabled("remote support is not enabled on this device");

namespace {

constexpr std::string_view kLoopbackURL = "http://127.0.0.1:12200";
constexpr int kDeviceAPIPort = 12200;
constexpr auto kReadLimit = std::chrono::seconds(5);
constexpr std::int64_t kDefaultHistory = 20;
constexpr int kNoTimeLimit = 0;  // only the command bound of Exec limits a write

// Called once the status is known not to be 200. An empty body is filled in with the reason
// phrase, as in "device returned 503: Service Unavailable".
base::Error refused(const curlssh::Reply& reply) {
  return curlssh::deviceError(reply.status, reply.body, curlssh::EmptyBody::reasonPhrase);
}

// The credentials are in the body, so it goes on curl's standard input, never on a command line.
base::Result<curlssh::Reply> execCurl(ssh::Connector& conn, std::string_view method, std::string_view path,
                                      const base::Json& body) {
  return curlssh::send(conn, method, std::string(kLoopbackURL) + std::string(path), base::jsonText(body), kNoTimeLimit);
}

// For writes whose answer carries nothing the caller needs: the reply body serves only to word an
// error.
base::Result<void> postExpectingOK(ssh::Connector& conn, std::string_view path, const base::Json& body) {
  auto reply = execCurl(conn, "POST", path, body);
  if (!reply) return base::fail(reply.error());
  if (reply->status != 200) return base::fail(refused(*reply));
  return {};
}

// Checks the connection first, then the status, then the content. Only the last step touches dest,
// so it keeps its initial value when an earlier one fails.
template <typename T>
base::Result<void> getJSON(const http::Client& client, const std::string& url, T& dest) {
  auto reply = client.get(base::Context::background(), url);
  if (!reply) return base::fail(base::Error::wrap("device connection error: %w", reply.error()));
  // Tested before the general refusal, so the body of a 503 plays no part.
  if (reply->status == 503) return base::fail(ErrRemoteSupportDisabled);
  // Repacked as a curlssh::Reply, so that a refused read is worded like a refused write.
  if (reply->status != 200) return base::fail(refused({reply->body, static_cast<int>(reply->status)}));
  // null, like a missing record, decodes as nothing
  return base::decodeJson(reply->body, dest);
}

}  // namespace

Client::Client()
    : deviceURL([](const std::string& address, const std::string& path) {
        return fmt::format("http://{}:{}{}", address, kDeviceAPIPort, path);
      }),
      http(kReadLimit) {}

// Fails in three ways: the command does not run, the service answers something other than 200, or
// a 200 carries a body that does not decode.
base::Result<RequestResult> Client::Request(ssh::Connector& conn, const RequestParams& params) const {
  // Keys in alphabetical order; who asked stands in only for a missing user name.
  base::Json body = base::Json::object();
  body["duration_minutes"] = params.DurationMinutes;
  body["password"] = params.Password;
  body["reason"] = params.Reason;
  body["username"] = params.Username.empty() ? params.RequestedBy : params.Username;
  auto reply = execCurl(conn, "POST", "/remote-support/request", body);
  if (!reply) return base::fail(reply.error());
  // A 503 is an ordinary refusal here, with the device's own text, unlike in getJSON.
  if (reply->status != 200) return base::fail(refused(*reply));
  return curlssh::decodeAccepted<RequestResult>(*reply);
}

// Sends the credentials alone; unlike DeleteSession it names no session.
base::Result<void> Client::Revoke(ssh::Connector& conn, const std::string& username,
                                  const std::string& password) const {
  base::Json body = base::Json::object();
  body["password"] = password;
  body["username"] = username;
  return postExpectingOK(conn, "/remote-support/revoke", body);
}

base::Result<void> Client::DeleteSession(ssh::Connector& conn, const std::string& username, const std::string& password,
                                         const std::string& sessionID) const {
  base::Json body = base::Json::object();
  body["password"] = password;
  body["session_id"] = sessionID;
  body["username"] = username;
  return postExpectingOK(conn, "/remote-support/history/delete", body);
}

// A failure before decoding returns a default Status beside the error, so callers must look at the
// second member first.
std::pair<Status, base::Result<void>> Client::StatusFor(const std::string& address) const {
  Status status;
  auto r = getJSON(http, deviceURL(address, "/remote-support/status"), status);
  return {std::move(status), std::move(r)};
}

std::pair<std::vector<HistoryRecord>, base::Result<void>> Client::HistoryFor(const std::string& address,
                                                                             std::int64_t count) const {
  std::vector<HistoryRecord> records;
  // Counts of 0 and -3 both ask for 20, while 5 is passed on as 5; there is no upper limit here.
  const std::int64_t asked = count > 0 ? count : kDefaultHistory;
  auto r = getJSON(http, deviceURL(address, fmt::format("/remote-support/history?count={}", asked)), records);
  return {std::move(records), std::move(r)};
}

}  // namespace fixdesk::remotesupport
