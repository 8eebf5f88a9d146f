#include <gtest/gtest.h>

#include <string>

#include "ssh/client.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::ssh {
namespace {

std::string expectedSeq(int n) {
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 8);
  for (int i = 1; i <= n; ++i) s += std::to_string(i) + "\n";
  return s;
}

// Output nobody reads fills the queue and then waits in libssh behind a shut window; the
// connection stays usable meanwhile, and once the reader comes nothing is lost or reordered.
TEST(LiveSession, BackPressureHoldsOutputAndLosesNothing) {
  auto sshd = testing::Sshd::start();
  ASSERT_TRUE(sshd) << sshd.error().message();
  auto client = VfSshClient::New((*sshd)->address(), (*sshd)->account(), (*sshd)->clientOptions());
  ASSERT_TRUE(client) << client.error().message();

  constexpr int kLines = 500000;  // about 3.4 MB: more than the queue and the window together
  auto stream = (*client)->StreamCommand("seq 1 " + std::to_string(kLines));
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ((*client)->Exec("echo beside").output, "beside\n");

  std::string all;
  while (auto chunk = (*stream)->Output().recv()) all += *chunk;
  EXPECT_TRUE(all == expectedSeq(kLines)) << all.size() << " bytes";
}

}  // namespace
}  // namespace fixdesk::ssh
