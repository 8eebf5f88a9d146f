#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "base/json_parse.h"
#include "ssh/connector.h"

namespace fixdesk::curlssh {

// Requests to services that listen only on an appliance's loopback are curl commands run there over
// SSH (Exec, never sudo). curl prints the reply body, a newline and the HTTP status; a request body
// goes on the command's standard input (-d @-), never on its command line.

struct Reply {
  std::string body;
  int status = 0;
};

// What a reply other than 200 with an empty body reads as.
enum class EmptyBody {
  requestFailed,  // "request failed"
  reasonPhrase,   // the status's reason phrase, "Service Unavailable" for 503
};

// "curl -s [-m N] -w '\n%{http_code}' 'URL'"; seconds 0 gives curl no time limit of its own.
std::string getCommand(std::string_view url, int seconds);
// "curl -s [-m N] -w '\n%{http_code}' -H 'Content-Type: application/json' -X METHOD 'URL' -d @-"; the
// method is one of ours, never the user's.
std::string sendCommand(std::string_view method, std::string_view url, int seconds);

// A user's value as one URL path segment: every byte but the unreserved ones percent-encoded, so
// the service gets it back whole and curl sees no glob or query in it.
std::string pathSegment(std::string_view value);

// Exec failures read "device request failed: %w"; output without a status line "unexpected device
// response: %s".
base::Result<Reply> get(ssh::Connector& conn, std::string_view url, int seconds);
base::Result<Reply> send(ssh::Connector& conn, std::string_view method, std::string_view url, const std::string& body,
                         int seconds);

// The body before the last line feed and the status after it, trailing CR and LF dropped first.
base::Result<Reply> splitCurlOutput(std::string_view output);

// The message a user sees for a refused request: the reply's JSON "message", else its "error", else
// "device returned %d: %s" with the trimmed body or, for an empty one, the fallback.
base::Error deviceError(int status, std::string_view body, EmptyBody fallback);

// "unparseable response: %s" with the trimmed body.
base::Error unparseable(const Reply& reply);

// An accepted reply's body as T, or the unparseable error.
template <typename T>
base::Result<T> decodeAccepted(const Reply& reply) {
  auto j = base::parseJson(reply.body);
  if (!j) return base::fail(unparseable(reply));
  try {
    return j->get<T>();
  } catch (const base::Json::exception&) {
    return base::fail(unparseable(reply));
  }
}

// The standard reason phrase of an HTTP status; empty for one it does not know.
std::string_view reasonPhrase(int status);

}  // namespace fixdesk::curlssh
