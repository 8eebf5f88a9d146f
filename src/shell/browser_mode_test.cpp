#include "shell/browser_mode.h"

#include <gtest/gtest.h>

namespace fixdesk::shell {
namespace {

TEST(BrowserMode, RefusesToStartOnANonLoopbackAddress) {
  bool announced = false;
  BrowserModeOptions options;
  options.listen = "0.0.0.0:0";
  auto r = runBrowserMode(options, [&](const std::string&) { announced = true; });
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("is not a loopback address"), std::string::npos);
  EXPECT_FALSE(announced);
}

TEST(BrowserMode, RefusesAnEmptyToken) {
  BrowserModeOptions options;
  options.token = "";
  auto r = runBrowserMode(options, [](const std::string&) {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the token must not be empty");
}

}  // namespace
}  // namespace fixdesk::shell
