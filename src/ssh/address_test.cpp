/*
 * Runs each address form through withDefaultPort and then splitHostPort, so the rows also show
 * that what the first returns is valid input for the second.
 */
#include "ssh/address.h"

#include <gtest/gtest.h>

namespace fixdesk::ssh {
namespace {

TEST(Address, DefaultPort) {
  const struct {
    const char* in;
    const char* dialled;
    const char* host;
    int port;
  } cases[] = {
      {"10.0.0.5", "10.0.0.5:22", "10.0.0.5", 22},
      {"10.0.0.5:2222", "10.0.0.5:2222", "10.0.0.5", 2222},
      {"vf-appliance", "vf-appliance:22", "vf-appliance", 22},
      {"fe80::1", "[fe80::1]:22", "fe80::1", 22},
      {"[fe80::1]:2222", "[fe80::1]:2222", "fe80::1", 2222},
      {"[fe80::1]", "[fe80::1]:22", "fe80::1", 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(withDefaultPort(c.in), c.dialled);
    auto hp = splitHostPort(withDefaultPort(c.in));
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->host, c.host);
    EXPECT_EQ(hp->port, c.port);
  }
  // 99999 fits an int and fails on the range; "ssh" has no digits to parse, as service names are
  // not looked up.
  EXPECT_FALSE(splitHostPort("host:99999"));
  EXPECT_FALSE(splitHostPort("host:ssh"));
}

}  // namespace
}  // namespace fixdesk::ssh
