/*
 * Checks how Client::get sorts outcomes over real loopback sockets: an answered request gives a
 * Response, a transport failure wraps ErrDeviceUnreachable, and an ended context or an oversized
 * body gives an error of its own. Byte-exact replies, including broken ones, come from RawServer,
 * which serves a single connection on its own thread, so a test makes one request per server. The
 * time-limit test uses an httplib server instead, since it needs two requests and a slow answer.
 */
#include "http/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "base/unique_fd.h"

namespace fixdesk::http {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 that answers one connection with fixed bytes, then hangs up.
class RawServer {
 public:
  // The port stays 0 in the zeroed addr, so the kernel picks a free one at bind and getsockname
  // reads it back. The socket listens before the thread starts, so a client that connects before
  // accept runs waits in the backlog.
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    sock_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(sock_.get(), reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::listen(sock_.get(), 1), 0);
    ::getsockname(sock_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::jthread([this] {
      base::UniqueFd conn(::accept(sock_.get(), nullptr, nullptr));
      char buf[4096];
      // Takes the request in before answering: closing a socket with unread input can reset the
      // connection, and the client would then see a reset instead of the reply.
      [[maybe_unused]] auto n = ::recv(conn.get(), buf, sizeof buf, 0);
      // MSG_NOSIGNAL keeps a client that has already hung up from ending the test process with
      // SIGPIPE.
      [[maybe_unused]] auto m = ::send(conn.get(), reply_.data(), reply_.size(), MSG_NOSIGNAL);
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/system/info"; }

 private:
  std::string reply_;
  base::UniqueFd sock_;
  int port_ = 0;
  // Declared last, so it is joined before the socket and the reply it uses are destroyed. The join
  // waits in accept until a client has connected.
  std::jthread thread_;
};

// A port on 127.0.0.1 that nothing listens on.
std::string closedPortUrl() {
  base::UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  // The socket was bound but never listened, and it closes on return, so a connection to this port
  // is refused.
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

TEST(HttpClient, AnsweredRequestsGiveStatusAndBodyWhateverTheStatus) {
  struct Case {
    std::string reply;
    long status;
    std::string body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n{\"a\":1}", 200, "{\"a\":1}"},
      {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy", 503, "busy"},
  };
  for (const auto& c : cases) {
    RawServer server(c.reply);
    auto r = Client().get(base::Context::background(), server.url());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->body, c.body);
  }
}

TEST(HttpClient, TransportFailuresWrapDeviceUnreachable) {
  // Announces 100 bytes but sends 10, so the failure comes after the headers and carries the
  // "reading response" prefix.
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
  RawServer garbage("not http at all\r\n\r\n");
  struct Case {
    std::string url;
    std::string prefix;
    bool refused;
  } cases[] = {
      {closedPortUrl(), "device unreachable: ", true},
      {cut.url(), "device unreachable: reading response: ", false},
      {garbage.url(), "device unreachable: ", false},
  };
  for (const auto& c : cases) {
    auto r = Client().get(base::Context::background(), c.url);
    ASSERT_FALSE(r) << c.url;
    EXPECT_TRUE(errorIs(r.error(), ErrDeviceUnreachable)) << r.error().message();
    EXPECT_EQ(errorIs(r.error(), ErrConnectionRefused), c.refused) << r.error().message();
    EXPECT_TRUE(r.error().message().starts_with(c.prefix)) << r.error().message();
  }
}

TEST(HttpClient, TimeLimitCountsAsUnreachableAndCancellationDoesNot) {
  httplib::Server silent;
  silent.Get("/", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  const int port = silent.bind_to_any_port("127.0.0.1");
  // Declared after the server, so it is joined first; the join ends only once stop() has made
  // listen_after_bind return.
  std::jthread loop([&] { silent.listen_after_bind(); });
  while (!silent.is_running()) std::this_thread::yield();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

  auto timedOut = Client(200ms).get(base::Context::background(), url);
  ASSERT_FALSE(timedOut);
  EXPECT_TRUE(errorIs(timedOut.error(), ErrDeviceUnreachable)) << timedOut.error().message();

  // Here the context ends first, 100 ms against the client's 10 s, so the context's own error must
  // come back, without the unreachable wrapping.
  auto [ctx, cancel] = base::withTimeout(base::Context::background(), 100ms);
  auto cancelled = Client(10s).get(ctx, url);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message(), "context deadline exceeded");
  EXPECT_FALSE(errorIs(cancelled.error(), ErrDeviceUnreachable));
  silent.stop();
}

TEST(HttpClient, AnOversizedBodyIsRefusedButIsNotUnreachable) {
  // The body is complete and well formed, but its 64 bytes exceed the limit of 16 set below.
  RawServer big("HTTP/1.1 200 OK\r\nContent-Length: 64\r\nConnection: close\r\n\r\n" + std::string(64, 'x'));
  Client client;
  client.maxBody = 16;
  auto r = client.get(base::Context::background(), big.url());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "response body too large");
}

}  // namespace
}  // namespace fixdesk::http
