/*
 * Checks that bad options are refused before anything starts, and that the whole program ends
 * promptly on SIGTERM. The refusals run in this process; the ending needs a separate harness
 * process, since it is about signals, exit codes and flushed output. Its printed lines set the
 * pace: first the URL, then "blocked", then what is left at the end.
 */
#include "shell/browser_mode.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "shell/child_test_util.h"

namespace fixdesk::shell {
namespace {

using namespace std::chrono_literals;

TEST(BrowserMode, RefusesToStartOnANonLoopbackAddress) {
  app::App app;
  bridge::Dispatcher calls;
  BrowserMode browser(app, calls);
  BrowserModeOptions options;
  options.listen = "0.0.0.0:0";
  auto r = browser.start(options);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("is not a loopback address"), std::string::npos);
  // The address is checked before the app's startup, so no UI context has been set.
  EXPECT_FALSE(app.uiContext());
}

TEST(BrowserMode, RefusesAnEmptyToken) {
  app::App app;
  bridge::Dispatcher calls;
  BrowserMode browser(app, calls);
  BrowserModeOptions options;
  // Set but empty, which differs from unset: no other token may take its place.
  options.token = "";
  auto r = browser.start(options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the token must not be empty");
}

// The program ends at once on SIGTERM, after the shutdown hook, while a call never returns.
TEST(BrowserMode, EndsPromptlyWhileACallIsBlocked) {
  testing::Child harness({BROWSER_MODE_HARNESS});
  ASSERT_TRUE(harness.started());
  auto url = harness.line(10s);
  ASSERT_TRUE(url);
  std::smatch port;
  ASSERT_TRUE(std::regex_search(*url, port, std::regex(R"(^http://127\.0\.0\.1:(\d+)/)"))) << *url;

  // Post blocks until the harness ends, so it needs a thread of its own; the jthread is joined
  // when the test returns.
  std::jthread caller([p = std::stoi(port[1])] {
    httplib::Client client("127.0.0.1", p);
    client.set_read_timeout(5, 0);  // the harness is stopped long before
    client.Post("/api/call/Block", {{"Authorization", "Bearer harness"}}, "[]", "application/json");
  });
  // The signal is sent after this line, so the call is certain to be running by then.
  ASSERT_EQ(harness.line(10s), "blocked");
  ::kill(harness.pid(), SIGTERM);
  // The 2 s limit is shorter than the client's 5 s timeout, so the exit cannot be due to the
  // client giving up.
  EXPECT_EQ(harness.exitWithin(2s), 0);
  // The harness leaves through _Exit, which flushes nothing, so this text also proves the explicit
  // flush.
  EXPECT_EQ(harness.rest(1s), "session closed\n");
}

}  // namespace
}  // namespace fixdesk::shell
