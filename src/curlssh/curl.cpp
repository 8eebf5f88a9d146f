/*
 * Builds curl command lines, runs them on the appliance through an ssh::Connector and turns their
 * output into a Reply. Both get and send build a command, run it with Exec or ExecInput and end in
 * replyOf, which passes on a failed run or lets splitCurlOutput separate body and status. A status
 * such as 404 still gives a Reply here, so the caller has to check it and can word the refusal
 * with deviceError.
 */
#include "curlssh/curl.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

#include "base/json.h"
#include "base/text.h"

namespace fixdesk::curlssh {
namespace {

// curl's write-out puts the status on a line of its own after the body.
constexpr std::string_view kWriteOut = R"(-w '\n%{http_code}')";

// The leading blank belongs to the option, so leaving it out makes no double space: 10 gives "curl
// -s -m 10 -w", 0 gives "curl -s -w".
std::string timeLimit(int seconds) {
  return seconds > 0 ? fmt::format(" -m {}", seconds) : std::string();
}

base::Result<Reply> replyOf(const ssh::CommandOutput& out) {
  if (out.err) return base::fail(base::Error::wrap("device request failed: %w", *out.err));
  return splitCurlOutput(out.output);
}

}  // namespace

std::string getCommand(std::string_view url, int seconds) {
  return fmt::format("curl -s{} {} {}", timeLimit(seconds), kWriteOut, base::shellQuote(url));
}

std::string sendCommand(std::string_view method, std::string_view url, int seconds) {
  return fmt::format("curl -s{} {} -H 'Content-Type: application/json' -X {} {} -d @-", timeLimit(seconds), kWriteOut,
                     method, base::shellQuote(url));
}

std::string pathSegment(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    // The cast keeps isalnum's argument in range where char is signed, and the 0x80 limit leaves
    // out letters a locale might add. "a/b c" becomes "a%2Fb%20c".
    if (std::isalnum(u) != 0 && u < 0x80) {
      out += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

base::Result<Reply> get(ssh::Connector& conn, std::string_view url, int seconds) {
  return replyOf(conn.Exec(getCommand(url, seconds)));
}

base::Result<Reply> send(ssh::Connector& conn, std::string_view method, std::string_view url, const std::string& body,
                         int seconds) {
  return replyOf(conn.ExecInput(sendCommand(method, url, seconds), body));
}

base::Result<Reply> splitCurlOutput(std::string_view output) {
  while (!output.empty() && (output.back() == '\r' || output.back() == '\n')) output.remove_suffix(1);
  // The last line feed is the write-out's, so those inside the body stay: "a\nb\n200" gives body
  // "a\nb" and status 200. Without one, the whole output must be the number and the body is empty.
  const auto newline = output.rfind('\n');
  const std::string_view body = newline == std::string_view::npos ? std::string_view() : output.substr(0, newline);
  const std::string statusText =
      base::trimSpace(newline == std::string_view::npos ? output : output.substr(newline + 1));
  int status = 0;
  const auto [end, ec] = std::from_chars(statusText.data(), statusText.data() + statusText.size(), status);
  // The number must fill the whole text: "200x" stops early and a value too large for int sets ec,
  // and both are failures.
  if (statusText.empty() || ec != std::errc() || end != statusText.data() + statusText.size()) {
    return base::fail(fmt::format("unexpected device response: {}", base::trimSpace(output)));
  }
  return Reply{.body = std::string(body), .status = status};
}

base::Error unparseable(const Reply& reply) {
  return base::errorf("unparseable response: {}", base::trimSpace(reply.body));
}

base::Error deviceError(int status, std::string_view body, EmptyBody fallback) {
  const auto j = base::parseJson(body);
  if (j && j->is_object()) {
    for (const char* key : {"message", "error"}) {
      const auto it = j->find(key);
      // An empty or non-string "message" is passed over, so {"message":"","error":"busy"} reads
      // "busy". The status is not part of this text.
      if (it != j->end() && it->is_string() && !it->get<std::string>().empty())
        return base::Error(it->get<std::string>());
    }
  }
  std::string shown = base::trimSpace(body);
  if (shown.empty()) {
    // With EmptyBody::reasonPhrase an empty 503 reads "device returned 503: Service Unavailable".
    const std::string_view phrase = fallback == EmptyBody::reasonPhrase ? reasonPhrase(status) : std::string_view();
    // A status without a known phrase reads like the other fallback rather than ending in nothing.
    shown = phrase.empty() ? "request failed" : std::string(phrase);
  }
  return base::errorf("device returned {}: {}", status, shown);
}

}  // namespace fixdesk::curlssh
