#include "shell/browser_server.h"

#include <sys/socket.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include <fmt/format.h>

#include "shell/assets.h"
#include "shell/token.h"

namespace fixdesk::shell {
namespace {

using namespace std::chrono_literals;

// A comment line this often tells a stream whose page went away from one still listening.
constexpr auto kKeepAlive = 15s;
// Calls may block for long (connections, downloads); streams hold a thread each.
constexpr std::size_t kThreads = 32;
// A page's connection is kept for as long as it is used (the library's default closes it after five
// requests).
constexpr std::size_t kRequestsPerConnection = 1'000'000;
// Events go out in chunks of about this size, so fast output costs few writes.
constexpr std::size_t kChunkBytes = 256 * 1024;
// Well beyond the event stream's stall limit (EventLimits, 10 s).
constexpr auto kStreamWriteTimeout = 60s;
// The largest call: a saved log of this size still fits; a larger body is refused unread.
constexpr std::size_t kMaxCallBytes = 64 * 1024 * 1024;

// An error text may quote what a device or the caller sent, which need not be UTF-8.
void replyError(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(base::jsonText(base::Json{{"error", text}}), "application/json");
}

std::string bearerToken(const httplib::Request& req) {
  auto header = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  if (header.starts_with(prefix)) return header.substr(prefix.size());
  return "";
}

}  // namespace

BrowserServer::BrowserServer(const bridge::Dispatcher& calls, EventHub& events, std::string token)
    : calls_(calls), events_(events), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // An answer goes out as two writes (head, body): with Nagle's algorithm the body waits for the
  // peer's delayed acknowledgement of the head, some 40 ms per call on a kept-alive connection.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(kRequestsPerConnection);
  server_->set_payload_max_length(kMaxCallBytes);
  // The library would also share the port (SO_REUSEPORT): a second server on it, with a token of its
  // own, would then take half the page's calls instead of failing to start.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A page that stops reading falls behind after the stall limit and catches up when it reads again;
  // a write that gave up sooner would end its stream instead, losing every event meanwhile.
  server_->set_write_timeout(kStreamWriteTimeout);
  routes();
}

BrowserServer::~BrowserServer() {
  stop();
  if (thread_.joinable()) thread_.join();
}

base::Result<int> BrowserServer::start(const ListenAddress& address) {
  int port = address.port;
  if (port == 0) {
    port = server_->bind_to_any_port(address.host);
    if (port < 0) return base::fail(fmt::format("cannot listen on {}", address.hostPort(0)));
  } else if (!server_->bind_to_port(address.host, port)) {
    return base::fail(fmt::format("cannot listen on {}", address.hostPort(port)));
  }
  hosts_ = {address.hostPort(port), fmt::format("localhost:{}", port)};
  // A browser leaves the default port out of Host and Origin.
  if (port == 80) hosts_.insert(hosts_.end(), {address.host, "localhost"});
  thread_ = std::jthread([this] { server_->listen_after_bind(); });
  return port;
}

void BrowserServer::stop() {
  events_.shutdown();
  server_->stop();
}

bool BrowserServer::hostAllowed(const std::string& host) const {
  return std::ranges::find(hosts_, host) != hosts_.end();
}

bool BrowserServer::originAllowed(const std::string& origin) const {
  return std::ranges::any_of(hosts_, [&](const auto& h) { return origin == "http://" + h; });
}

void BrowserServer::routes() {
  // Another site's page must not reach us through a name that resolves to 127.0.0.1, nor script us.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Nothing goes out compressed: the page is on this machine, and the library compresses at its
    // slowest setting (1.5 s for the page's script at every load). It offers no other way to say
    // so; the request is its own object, not a constant one.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    if (!hostAllowed(req.get_header_value("Host"))) {
      replyError(res, 403, "wrong Host header");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !originAllowed(req.get_header_value("Origin"))) {
      replyError(res, 403, "wrong Origin header");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path.starts_with("/api/")) {
      auto token = bearerToken(req);
      if (token.empty() && req.path == "/api/events") token = req.get_param_value("token");
      if (!tokensEqual(token, token_)) {
        res.set_header("WWW-Authenticate", "Bearer");
        replyError(res, 401, "missing or wrong token");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Post(R"(/api/call/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    auto result = calls_.callText(req.matches[1].str(), req.body);
    if (!result) {
      return replyError(res, result.error().kind == bridge::CallError::Kind::BadCall ? 400 : 422, result.error().text);
    }
    res.set_content(base::jsonText(*result), "application/json");
  });

  server_->Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    auto stream = events_.open();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](std::size_t, httplib::DataSink& sink) {
          auto events = stream->take(std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAlive), kChunkBytes);
          if (stream->closed()) {
            sink.done();
            return true;
          }
          if (events.empty()) return sink.write(":\n\n", 3);
          std::string chunk;
          std::size_t bytes = 0;
          for (const auto& e : events) {
            fmt::format_to(std::back_inserter(chunk), "event: {}\ndata: {}\n\n", e.name, e.data);
            bytes += EventQueue::bytesOf(e);
          }
          bool written = sink.write(chunk.data(), chunk.size());
          stream->delivered(bytes);
          return written;
        },
        [&events = events_, stream](bool) { events.release(stream); });
  });

  server_->Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = req.path.starts_with("/api/") ? nullptr : findAsset(req.path);
    if (!asset) return replyError(res, 404, "not found");
    res.set_header("Cache-Control", "no-cache");
    res.set_content(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size(), contentType(*asset));
  });
}

}  // namespace fixdesk::shell
