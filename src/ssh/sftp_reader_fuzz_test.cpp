#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fuzz_test_util.h"
#include "ssh/sftp_packets.h"

namespace fixdesk::ssh {
namespace {

std::string u32(std::uint32_t v) {
  std::string s;
  putU32(s, v);
  return s;
}

// What a server sends, mutated and cut into pieces of varying size: the reader hands out whole packets
// within its bound or refuses the stream for good, and the fields of each packet read or fail.
void readStream(const std::string& stream) {
  SftpPacketReader reader;
  std::size_t fed = 0, taken = 0;
  for (std::size_t piece = 1; fed < stream.size(); piece = piece * 3 % 17 + 1) {
    const auto bytes = std::string_view(stream).substr(fed, piece);
    fed += bytes.size();
    reader.feed(bytes);
    for (;;) {
      auto packet = reader.next();
      if (!packet) {
        reader.feed(u32(5) + "\x02" + u32(3));
        ASSERT_FALSE(reader.next()) << "a broken stream stays broken: " << base::testing::hexOf(stream);
        return;
      }
      if (!*packet) break;
      const auto& p = **packet;
      ASSERT_LE(p.body.size(), kSftpMaxPacket);
      taken += 4 + 1 + p.body.size() + (p.type == kSftpVersion ? 0 : 4);
      std::string_view body = p.body;
      if (p.type == kSftpStatus) {
        EXPECT_TRUE(sftpStatusError(body).message().starts_with("sftp: "));
      } else if (auto field = takeString(body)) {
        EXPECT_LE(field->size(), p.body.size());
      }
    }
  }
  EXPECT_LE(taken, stream.size()) << base::testing::hexOf(stream);
}

TEST(SftpPacketReader, SurvivesMutatedStreams) {
  const auto seeds = base::testing::readCorpus(FIXDESK_SFTP_CORPUS);
  ASSERT_GE(seeds.size(), 4u);
  const std::vector<std::string> tokens = {
      u32(0), u32(1), u32(5), u32(kSftpMaxPacket), u32(kSftpMaxPacket + 1), u32(0xffffffff), "\x02",
      "\x65", "\x66", "\x67"};
  const auto run = base::testing::fuzz(seeds, tokens, {.maxSize = 8 * 1024}, readStream);
  EXPECT_GT(run.rounds, seeds.size());
}

}  // namespace
}  // namespace fixdesk::ssh
