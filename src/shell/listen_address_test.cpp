/*
 * Checks parseListenAddress with loopback addresses it takes, addresses it refuses for their host
 * and texts it refuses for their port, and hostPort on parsed results.
 */
#include "shell/listen_address.h"

#include <gtest/gtest.h>

namespace fixdesk::shell {
namespace {

TEST(ListenAddress, TakesLoopbackAddresses) {
  auto v4 = parseListenAddress("127.0.0.1:8080");
  ASSERT_TRUE(v4) << v4.error().message();
  EXPECT_EQ(v4->host, "127.0.0.1");
  EXPECT_EQ(v4->port, 8080);
  EXPECT_EQ(v4->hostPort(8080), "127.0.0.1:8080");
  auto v6 = parseListenAddress("[::1]:0");
  ASSERT_TRUE(v6) << v6.error().message();
  EXPECT_EQ(v6->host, "::1");
  // The port printed is the argument, not the parsed 0, as when the system has picked one.
  EXPECT_EQ(v6->hostPort(4000), "[::1]:4000");
  EXPECT_TRUE(parseListenAddress("127.8.9.10:1"));
}

TEST(ListenAddress, RefusesEveryOtherAddress) {
  for (const char* text : {"0.0.0.0:8080", "192.168.1.20:8080", "[::]:8080", "localhost:8080", "10.0.0.1:1"}) {
    auto a = parseListenAddress(text);
    ASSERT_FALSE(a) << text;
    // The ports here are valid, so the refusal has to come from the host check, which runs last.
    EXPECT_NE(a.error().message().find("is not a loopback address"), std::string::npos) << a.error().message();
  }
}

TEST(ListenAddress, RefusesAMissingOrBadPort) {
  for (const char* text : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:http", "127.0.0.1:65536", "127.0.0.1:-1"}) {
    EXPECT_FALSE(parseListenAddress(text)) << text;
  }
}

}  // namespace
}  // namespace fixdesk::shell
