/*
 * Runs bcryptMatches over a table in which a single row matches, then makes a digest and checks it
 * against its own password. The rejected rows cover both sides: near misses of the password, and
 * digests of the wrong length or scheme.
 */
#include "app/password.h"

#include <gtest/gtest.h>

namespace fixdesk::app {
namespace {

// bcrypt of "service-pw", cost 10.
const std::string kDigest = "$2a$10$tsf6s1r6EA9mtcJZ04jhzO1DVoAcWABDbeBT.umz08kJ3lYUvnEnW";

TEST(Password, OnlyTheExactPasswordMatches) {
  struct Case {
    std::string password, digest;
    bool matches;
  } cases[] = {
      {"service-pw", kDigest, true},
      {"", kDigest, false},
      {"service-pw ", kDigest, false},
      {"Service-pw", kDigest, false},
      {std::string("service-pw\0x", 12), kDigest, false},
      {"service-pw", kDigest.substr(0, 59), false},
      {"service-pw", "$1$" + kDigest.substr(3), false},
      {"service-pw", "", false},
      {"se", "se.vcQlp7J3iY", false},  // a DES digest of the same prefix must not pass
  };
  for (const auto& c : cases)
    EXPECT_EQ(bcryptMatches(c.password, c.digest), c.matches) << c.password << " " << c.digest;
}

TEST(Password, FreshDigestRoundTrips) {
  auto digest = bcryptDigest("n3w pass");
  ASSERT_TRUE(digest);
  EXPECT_TRUE(digest->starts_with("$2a$10$"));
  EXPECT_EQ(digest->size(), 60u);
  EXPECT_TRUE(bcryptMatches("n3w pass", *digest));
  // An empty password is an error here, just as bcryptMatches refuses it before hashing.
  EXPECT_FALSE(bcryptDigest(""));
}

}  // namespace
}  // namespace fixdesk::app
