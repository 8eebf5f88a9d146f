#include "shell/browser_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "shell/browser_ui_context.h"

namespace fixdesk::shell {
namespace {

const std::string kToken = "0123456789abcdef";

class BrowserServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.bind("Echo", std::function([](std::string text) { return text; }));
    calls.bind("Nothing", std::function([] {}));
    calls.bind("Fails", std::function([]() -> base::Result<> { return base::fail("device is not connected"); }));
    auto p = server.start({.host = "127.0.0.1", .port = 0});
    ASSERT_TRUE(p) << p.error().message();
    port = *p;
  }

  httplib::Client client() { return httplib::Client("127.0.0.1", port); }
  httplib::Headers auth() { return {{"Authorization", "Bearer " + kToken}}; }
  httplib::Result post(const std::string& op, const std::string& body, httplib::Headers headers) {
    return client().Post(("/api/call/" + op).c_str(), headers, body, "application/json");
  }

  bridge::Dispatcher calls;
  EventHub events;
  BrowserServer server{calls, events, kToken};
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
  EXPECT_EQ(client().Get("/assets/missing.js")->status, 404);
}

TEST_F(BrowserServerTest, AnswersCallsWithTheResultOrTheError) {
  auto ok = post("Echo", R"(["hi"])", auth());
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"("hi")");
  auto none = post("Nothing", "[]", auth());
  EXPECT_EQ(none->status, 200);
  EXPECT_EQ(none->body, "null");
  auto failed = post("Fails", "[]", auth());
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
  EXPECT_EQ(client().Get("/api/events?token=wrong")->status, 401);
}

TEST_F(BrowserServerTest, RefusesAForeignHostOrOrigin) {
  auto headers = auth();
  headers.emplace("Host", fmt::format("attacker.example:{}", port));
  EXPECT_EQ(post("Echo", R"(["hi"])", headers)->status, 403);
  EXPECT_EQ(client().Get("/", {{"Host", "attacker.example"}})->status, 403);
  auto foreign = auth();
  foreign.emplace("Origin", "http://attacker.example");
  EXPECT_EQ(post("Echo", R"(["hi"])", foreign)->status, 403);
  auto own = auth();
  own.emplace("Origin", fmt::format("http://127.0.0.1:{}", port));
  EXPECT_EQ(post("Echo", R"(["hi"])", own)->status, 200);
}

TEST_F(BrowserServerTest, StreamsEventsInEmissionOrder) {
  BrowserUiContext ui(events, ".");
  ui.emitEvent("scan:started", {});
  ui.emitEvent("scan:device-found", {base::Json{{"serial", "VF-1"}}});
  ui.emitEvent("scan:done", {1});
  std::string received;
  auto res = client().Get(("/api/events?token=" + kToken).c_str(), [&](const char* data, std::size_t n) {
    received.append(data, n);
    return received.find("scan:done") == std::string::npos;
  });
  EXPECT_EQ(received,
            "event: scan:started\ndata: []\n\n"
            "event: scan:device-found\ndata: [{\"serial\":\"VF-1\"}]\n\n"
            "event: scan:done\ndata: [1]\n\n");
}

TEST(BrowserUiContext, SavesIntoTheFolderUnderTheProposedName) {
  EventHub events;
  BrowserUiContext ui(events, "/tmp/saves");
  EXPECT_EQ(ui.saveFileDialog("Save log", "device-log.txt"), "/tmp/saves/device-log.txt");
  EXPECT_EQ(ui.saveFileDialog("Save log", "../../etc/passwd"), "/tmp/saves/passwd");
  EXPECT_FALSE(ui.saveFileDialog("Save log", ".."));
}

}  // namespace
}  // namespace fixdesk::shell
