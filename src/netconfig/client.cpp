/*
 * Turns each operation on the network service into one curl command run over the given SSH
 * connection, and its reply into a record or an error. Reads go through getJSON and posts through
 * postJSON; both fail first on a transport error, then on a status other than 200, and only then
 * is a body decoded. SetEthernet stands apart: it submits a delayed background command and never
 * sees the service's answer.
 */
#include "netconfig/client.h"

#include <fmt/format.h>

#include <string_view>

#include "base/json.h"
#include "base/json_parse.h"
#include "base/json_fields.h"
#include "base/text.h"
#include "curlssh/curl.h"

namespace fixdesk::netconfig {
namespace {

constexpr std::string_view kServiceURL = "http://127.0.0.1:12720";
// These limits reach curl as -m, which bounds the whole request, so a join that takes 30 s still
// fits into the 40 s for connecting.
constexpr int kGetSeconds = 10;
constexpr int kConnectSeconds = 40;
constexpr int kDisconnectSeconds = 15;

std::string url(std::string_view path) {
  return std::string(kServiceURL) + std::string(path);
}

// Only the interface code is encoded; rest is appended as it stands, so it must already be valid
// path text. For example "wlan0" with "/status" gives "/network/wifi/wlan0/status".
std::string wifiPath(const std::string& code, std::string_view rest = {}) {
  return "/network/wifi/" + curlssh::pathSegment(code) + std::string(rest);
}

// The text comes from the device's reply where it has one; an empty body with status 500 reads
// "device returned 500: request failed".
base::Error refused(const curlssh::Reply& reply) {
  return curlssh::deviceError(reply.status, reply.body, curlssh::EmptyBody::requestFailed);
}

// A reply other than 200 is refused; a 200 that does not decode gives the decoder's error.
template <typename T>
base::Result<void> getJSON(ssh::Connector& conn, const std::string& path, T& dest) {
  auto reply = curlssh::get(conn, url(path), kGetSeconds);
  if (!reply) return base::fail(reply.error());
  if (reply->status != 200) return base::fail(refused(*reply));
  return base::decodeJson(reply->body, dest);
}

// The body goes on curl's standard input: it may hold the Wi-Fi password.
base::Result<curlssh::Reply> postJSON(ssh::Connector& conn, const std::string& path, const base::Json& body,
                                      int seconds) {
  return curlssh::send(conn, "POST", url(path), base::jsonText(body), seconds);
}

struct InterfaceList {
  std::vector<NetworkInterface> interfaces;
};
void from_json(const base::Json& j, InterfaceList& v) {
  if (base::json::startDecoding(j)) base::json::read(j, "interfaces", v.interfaces);
}

struct NetworkList {
  std::vector<WifiNetwork> networks;
};
void from_json(const base::Json& j, NetworkList& v) {
  if (base::json::startDecoding(j)) base::json::read(j, "networks", v.networks);
}

}  // namespace

base::Result<std::vector<NetworkInterface>> Client::Status(ssh::Connector& conn) const {
  InterfaceList list;
  if (auto r = getJSON(conn, "/network/status", list); !r) return base::fail(r.error());
  // A member of a local is not moved implicitly on return, so without std::move the whole list
  // would be copied.
  return std::move(list.interfaces);
}

base::Result<std::vector<WifiNetwork>> Client::WifiScan(ssh::Connector& conn, const std::string& code) const {
  NetworkList list;
  if (auto r = getJSON(conn, wifiPath(code), list); !r) return base::fail(r.error());
  return std::move(list.networks);
}

std::pair<WifiStatus, base::Result<void>> Client::WifiStatusFor(ssh::Connector& conn, const std::string& code) const {
  WifiStatus status;
  auto r = getJSON(conn, wifiPath(code, "/status"), status);
  // Decoding may fail after some fields were filled, so the record is reset to keep the promise
  // that an error comes with an empty one.
  if (!r) status = {};
  return {std::move(status), std::move(r)};
}

base::Result<void> Client::SetEthernet(ssh::Connector& conn, const EthernetConfig& config) const {
  // Detached and delayed, so the command returns at once and the change outlives this session; the
  // body holds no secret, and base64 needs no quoting inside the sh -c word.
  const std::string body = base::base64Encode(base::jsonText(base::Json(config)));
  // The ampersand frees the shell at once, nohup shields the job from the hang-up, and the
  // redirection keeps it from holding the session's output open. curl's own result ends up in the
  // log file, so success here means only that the job was submitted.
  auto out = conn.Exec(
      fmt::format(R"(nohup sh -c 'sleep 2; echo {} | base64 -d | curl -s -H "Content-Type: application/json" -X POST )"
                  R"({}/network/ethernet/connect -d @-' >/tmp/vf-netcfg.log 2>&1 &)",
                  body, kServiceURL));
  if (out.err) return base::fail(base::Error::wrap("failed to submit network change: %w", *out.err));
  return {};
}

base::Result<WifiConnectResult> Client::WifiConnect(ssh::Connector& conn, const WifiConnectRequest& request) const {
  auto reply = postJSON(conn, "/network/wifi/connect", base::Json(request), kConnectSeconds);
  if (!reply) return base::fail(reply.error());
  if (reply->status != 200) return base::fail(refused(*reply));
  // A 200 can still carry a failure in the result's Status and Error; they are passed on unjudged,
  // and the caller has to look at them.
  return curlssh::decodeAccepted<WifiConnectResult>(*reply);
}

base::Result<void> Client::WifiDisconnect(ssh::Connector& conn, const std::string& code) const {
  // The nested braces build an object with one key, such as {"code":"wlan0"}, not an array.
  auto reply = postJSON(conn, "/network/wifi/disconnect", base::Json{{"code", code}}, kDisconnectSeconds);
  if (!reply) return base::fail(reply.error());
  if (reply->status != 200) return base::fail(refused(*reply));
  return {};
}

}  // namespace fixdesk::netconfig
