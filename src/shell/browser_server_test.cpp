/*
 * Exercises the HTTP server over real loopback connections: the page, calls, access checks and the
 * event stream, and at the end the save names of BrowserUiContext. The fixture binds three
 * operations and starts a server on a free port. Calls go from the HTTP client through the token
 * and header checks to the dispatcher; events go from a BrowserUiContext through the shared hub to
 * a streaming GET. An event stream has no end of its own, so the tests stop it from the receiving
 * callback.
 */
#include "shell/browser_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell/browser_ui_context.h"

namespace fixdesk::shell {
namespace {

const std::string kToken = "0123456789abcdef";

class BrowserServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three cover the outcomes of a call: a value, nothing, and an error from the operation
    // itself.
    calls.bind("Echo", std::function([](std::string text) { return text; }));
    calls.bind("Nothing", std::function([] {}));
    calls.bind("Fails", std::function([]() -> base::Result<> { return base::fail("device is not connected"); }));
    // Port 0 lets the system choose a free port, so test runs do not collide.
    auto p = server.start({.host = "127.0.0.1", .port = 0});
    ASSERT_TRUE(p) << p.error().message();
    port = *p;
  }

  // A new client for each use, hence a new connection; tests that need one kept open hold on to
  // the client.
  httplib::Client client() { return httplib::Client("127.0.0.1", port); }
  httplib::Headers auth() { return {{"Authorization", "Bearer " + kToken}}; }
  httplib::Result post(const std::string& op, const std::string& body, httplib::Headers headers) {
    return client().Post(("/api/call/" + op).c_str(), headers, body, "application/json");
  }

  // The server keeps references to calls and events, so it is declared after them and destroyed
  // before them.
  bridge::Dispatcher calls;
  std::shared_ptr<EventHub> events = std::make_shared<EventHub>();
  BrowserServer server{calls, *events, kToken};
  int port = 0;
};

TEST_F(BrowserServerTest, ServesThePageForEveryRoute) {
  for (const char* path : {"/", "/device/192.168.1.42"}) {
    auto res = client().Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->body.find("<title>fd_tmp</title>"), std::string::npos);
  }
  // Unlike an unknown route, a missing asset must not be answered with the page.
  EXPECT_EQ(client().Get("/assets/missing.js")->status, 404);
}

TEST_F(BrowserServerTest, AnswersCallsWithTheResultOrTheError) {
  // The body is a JSON array of the arguments, and the answer is the bare JSON result.
  auto ok = post("Echo", R"(["hi"])", auth());
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"("hi")");
  auto none = post("Nothing", "[]", auth());
  EXPECT_EQ(none->status, 200);
  EXPECT_EQ(none->body, "null");
  auto failed = post("Fails", "[]", auth());
  // 422 says that the operation ran and failed. The 400s below are calls that could not be made:
  // an unknown name, a number where text is expected, and a body that is not JSON.
  EXPECT_EQ(failed->status, 422);
  EXPECT_EQ(failed->body, R"({"error":"device is not connected"})");
  EXPECT_EQ(post("Unknown", "[]", auth())->status, 400);
  EXPECT_EQ(post("Echo", "[1]", auth())->status, 400);
  EXPECT_EQ(post("Echo", "not json", auth())->status, 400);
}

TEST_F(BrowserServerTest, RefusesCallsWithoutTheToken) {
  EXPECT_EQ(post("Echo", R"(["hi"])", {})->status, 401);
  EXPECT_EQ(post("Echo", R"(["hi"])", {{"Authorization", "Bearer wrong"}})->status, 401);
  EXPECT_EQ(client().Get("/api/events")->status, 401);
  // The event stream also takes its token from the query, because a browser's EventSource cannot
  // set headers.
  EXPECT_EQ(client().Get("/api/events?token=wrong")->status, 401);
}

TEST_F(BrowserServerTest, RefusesAForeignHostOrOrigin) {
  // The right token is sent along, so the 403 can come only from the header under test.
  auto headers = auth();
  headers.emplace("Host", fmt::format("attacker.example:{}", port));
  EXPECT_EQ(post("Echo", R"(["hi"])", headers)->status, 403);
  // The page needs no token, but the Host check applies to it as well.
  EXPECT_EQ(client().Get("/", {{"Host", "attacker.example"}})->status, 403);
  auto foreign = auth();
  foreign.emplace("Origin", "http://attacker.example");
  EXPECT_EQ(post("Echo", R"(["hi"])", foreign)->status, 403);
  auto own = auth();
  // The counterpart to the refusals: the server's own origin, port included, passes.
  own.emplace("Origin", fmt::format("http://127.0.0.1:{}", port));
  EXPECT_EQ(post("Echo", R"(["hi"])", own)->status, 200);
}

TEST_F(BrowserServerTest, StreamsEventsInEmissionOrder) {
  BrowserUiContext ui(events, ".");
  // Emitted before a stream is open, so the hub has to keep these events for the first one.
  ui.emitEvent("scan:started", {});
  ui.emitEvent("scan:device-found", {base::Json{{"serial", "VF-1"}}});
  ui.emitEvent("scan:done", {1});
  std::string received;
  auto res = client().Get(("/api/events?token=" + kToken).c_str(), [&](const char* data, std::size_t n) {
    received.append(data, n);
    // Returning false cancels the request; otherwise the GET would stay open on keep-alive
    // comments. The result then reports a cancellation, so the test judges the received text
    // instead.
    return received.find("scan:done") == std::string::npos;
  });
  // Each event carries its arguments as one JSON array, empty when there are none, and ends with a
  // blank line.
  EXPECT_EQ(received,
            "event: scan:started\ndata: []\n\n"
            "event: scan:device-found\ndata: [{\"serial\":\"VF-1\"}]\n\n"
            "event: scan:done\ndata: [1]\n\n");
}

// A browser asks for compressed replies; on this machine that only costs time (1.5 s for the page's
// script at its slowest setting).
TEST_F(BrowserServerTest, SendsNothingCompressed) {
  BrowserUiContext ui(events, ".");
  ui.emitEvent("scan:started", {});
  auto c = client();
  // The client must not unpack anything itself, or a compressed body would look plain here.
  c.set_decompress(false);
  httplib::Headers headers = auth();
  headers.emplace("Accept-Encoding", "gzip, deflate, br");
  auto page = c.Get("/", headers);
  auto call = c.Post("/api/call/Echo", headers, R"(["hi"])", "application/json");
  std::string received;
  auto stream = c.Get(("/api/events?token=" + kToken).c_str(), headers, [&](const char* data, std::size_t n) {
    received.append(data, n);
    // A blank line ends an event, so the stream is cancelled after the first one.
    return received.find("\n\n") == std::string::npos;
  });
  for (auto* res : {&page, &call, &stream}) {
    // Canceled is the expected outcome for the stream, whose callback stopped it.
    ASSERT_TRUE(res->error() == httplib::Error::Success || res->error() == httplib::Error::Canceled);
  }
  EXPECT_FALSE(page->has_header("Content-Encoding"));
  EXPECT_NE(page->body.find("<title>fd_tmp</title>"), std::string::npos);
  EXPECT_FALSE(call->has_header("Content-Encoding"));
  EXPECT_EQ(call->body, R"("hi")");
  EXPECT_EQ(received, "event: scan:started\ndata: []\n\n");
}

// A page's fetch reuses one connection for its calls; each must still take well under a millisecond
// here, not the ~40 ms of a delayed acknowledgement.
TEST_F(BrowserServerTest, AnswersQuicklyOnAKeptAliveConnection) {
  auto c = client();
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);  // as browsers do
  constexpr int kCalls = 100;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) {
    auto res = c.Post("/api/call/Echo", auth(), R"(["hi"])", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
  }
  // A delay of 40 ms per call would add up to 4 s over 100 calls. The limit of 1 s allows 10 ms
  // each, which leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(BrowserServerTest, StreamsSessionOutputInFullAndInOrder) {
  BrowserUiContext ui(events, ".");
  constexpr int kChunks = 256;  // 8 MiB, eight times a stream's room
  const std::string chunk(32 * 1024, 'x');
  // Emits on a second thread because the output exceeds what a stream can hold: it has to be read
  // while it is being produced.
  std::jthread reader([&] {
    // A four-digit number leads each chunk, so number 7 starts with "0007x" and a lost or swapped
    // chunk shows.
    for (int i = 0; i < kChunks; ++i) ui.emitEvent("term:data:term-1", {fmt::format("{:04}{}", i, chunk)});
    ui.emitEvent("term:exit:term-1", {});
  });
  std::string received;
  int next = 0;
  bool inOrder = true;
  auto res = client().Get(("/api/events?token=" + kToken).c_str(), [&](const char* data, std::size_t n) {
    received.append(data, n);
    // Pieces from the network do not line up with events: one may hold several events or part of
    // one. Complete events are cut off at the blank line, and the rest waits for the next piece.
    for (auto end = received.find("\n\n"); end != std::string::npos; end = received.find("\n\n")) {
      auto event = received.substr(0, end);
      received.erase(0, end + 2);
      if (event.starts_with("event: term:exit:")) return false;
      // Stays false after the first mismatch, while next goes on counting the data events.
      inOrder = inOrder && event.starts_with(fmt::format("event: term:data:term-1\ndata: [\"{:04}x", next));
      ++next;
    }
    return true;
  });
  // Checked as well as the order: chunks missing at the end would leave inOrder true.
  EXPECT_EQ(next, kChunks);
  EXPECT_TRUE(inOrder);
}

// The appliance proposes the name and nobody confirms: a file already there is never replaced or
// followed, and nothing lands outside the folder or hidden in it.
TEST(BrowserUiContext, SavesUnderAFreeNameInTheFolderAndReplacesNothing) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "fixdesk-saves";
  // Files left by an earlier run would shift the numbers expected below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bundle.tar.gz") << "earlier";
  // The link's target does not exist. A check that follows links would take the name for free, and
  // writing to it would create the target.
  std::filesystem::create_symlink(dir / "target", dir / "device-log.txt");
  BrowserUiContext ui(std::make_shared<EventHub>(), dir);
  // The order of the cases matters, as they share one folder. The test writes no files between
  // them, so saveFileDialog has to claim the name it returns: the second "bundle.tar.gz" gets (2)
  // because (1) is taken. The number goes before the whole ".tar.gz".
  const struct {
    std::string proposed;
    std::string savedAs;  // empty: refused
  } cases[] = {
      {"bundle.tar.gz", "bundle (1).tar.gz"},
      {"bundle.tar.gz", "bundle (2).tar.gz"},
      {"device-log.txt", "device-log (1).txt"},
      {"report", "report"},
      {"report", "report (1)"},
      {".bashrc", ""},
      {"..", ""},
      {"../../etc/passwd", ""},
      {"/etc/passwd", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto path = ui.saveFileDialog("Save log", c.proposed);
    // A refusal and an empty savedAs both become an empty string, so one comparison covers both
    // outcomes.
    EXPECT_EQ(path ? *path : std::string(), c.savedAs.empty() ? "" : (dir / c.savedAs).string()) << c.proposed;
    if (!path) {
      // {:?} prints the name quoted and escaped, so an empty name still shows up as "".
      EXPECT_EQ(path.error().message(), fmt::format("cannot save a file named {:?}", c.proposed));
    }
  }
  std::ifstream earlier(dir / "bundle.tar.gz");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
  // Nothing was created through the link either.
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fixdesk::shell
