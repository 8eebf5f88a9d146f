/*
 * Checks the packet reader and the field parsers against streams that are cut short, carry false
 * lengths or are mutated at random. The tables build their input with the same put functions that
 * requests use and compare exact results, while the fuzz test checks rules that must hold for
 * whatever bytes arrive. Throughout, a stream has to yield whole packets, wait for more bytes or
 * fail for good.
 */
#include "ssh/sftp_packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fuzz_test_util.h"

namespace fixdesk::ssh {
namespace {

std::string u32(std::uint32_t v) {
  std::string s;
  putU32(s, v);
  return s;
}

// What the reader made of a stream, packet by packet: "type/id/body", "incomplete" or the error text.
std::vector<std::string> readAll(std::string_view stream) {
  SftpPacketReader reader;
  reader.feed(stream);
  std::vector<std::string> seen;
  // A well-formed stream ends in "incomplete" as well, because the reader then finds fewer than
  // four bytes for the next length.
  for (;;) {
    auto packet = reader.next();
    if (!packet) {
      seen.push_back(packet.error().message());
      return seen;
    }
    if (!*packet) {
      seen.push_back("incomplete");
      return seen;
    }
    seen.push_back(std::to_string((*packet)->type) + "/" + std::to_string((*packet)->id) + "/" +
                   std::string((*packet)->body));
  }
}

TEST(SftpPacketReader, HostileStreams) {
  // The letter "e" is byte 101, the status type. Length 9 is one byte of type, four of id and four
  // of code.
  const std::string status = u32(9) + "e" + u32(7) + u32(0);  // type 101, id 7, code 0
  const struct {
    const char* name;
    std::string stream;
    std::vector<std::string> seen;
  } cases[] = {
      {"empty", "", {"incomplete"}},
      {"length cut short", std::string("\0\0", 2), {"incomplete"}},
      {"version reply has no id", u32(5) + "\x02" + u32(3), {"2/0/" + u32(3), "incomplete"}},
      {"whole reply", status, {"101/7/" + u32(0), "incomplete"}},
      {"body cut short", status.substr(0, status.size() - 1), {"incomplete"}},
      {"two in one piece", status + status, {"101/7/" + u32(0), "101/7/" + u32(0), "incomplete"}},
      {"length zero", u32(0) + "e", {"sftp: malformed packet"}},
      {"reply too short for its id", u32(3) + std::string("e\0\0", 3), {"sftp: malformed packet"}},
      {"largest length waits for its body", u32(kSftpMaxPacket) + "g", {"incomplete"}},
      // Refused from the length alone: waiting for the body would pile up bytes without end.
      {"length one above the largest", u32(kSftpMaxPacket + 1), {"sftp: packet of 262145 bytes is too large"}},
      {"length of four gigabytes", u32(0xffffffff), {"sftp: packet of 4294967295 bytes is too large"}},
      {"bad length after a good reply",
       status + u32(0xfffffff0),
       {"101/7/" + u32(0), "sftp: packet of 4294967280 bytes is too large"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.stream), c.seen);
  }
}

TEST(SftpPacketReader, PacketsSplitAnywhereAndBrokenStreamStaysBroken) {
  // Length 14 is one byte of type, four of id, four of string length and five of text, so the
  // packet takes 18 bytes on the wire.
  const std::string data = u32(14) + "g" + u32(2) + u32(5) + "hello";  // type 103, id 2, "hello"
  SftpPacketReader reader;
  std::vector<std::string> bodies;
  // Feeding single bytes puts a cut at every position, inside the length and id fields too. The
  // second copy shows that the reader finds the start of the following packet.
  for (const char c : data + data) {
    reader.feed(std::string_view(&c, 1));
    auto packet = reader.next();
    ASSERT_TRUE(packet) << packet.error().message();
    // The body is copied into a string because the next feed may move the buffer under the view.
    if (*packet) bodies.emplace_back((*packet)->body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{u32(5) + "hello", u32(5) + "hello"}));

  reader.feed(u32(0));
  EXPECT_EQ(reader.next().error().message(), "sftp: malformed packet");
  // These bytes form a good packet, so only the remembered error can make the next call fail.
  reader.feed(data);  // whatever follows cannot be trusted
  EXPECT_EQ(reader.next().error().message(), "sftp: malformed packet");
}

TEST(SftpFields, BogusStringLengths) {
  const struct {
    const char* name;
    std::string body;
    std::optional<std::string> taken;
    std::string rest;
  } cases[] = {
      {"empty string", u32(0) + "tail", "", "tail"},
      {"string and tail", u32(3) + "abcde", "abc", "de"},
      {"length cut short", std::string("\0\0\0", 3), std::nullopt, std::string("\0\0\0", 3)},
      {"longer than the body", u32(5) + "abc", std::nullopt, u32(5) + "abc"},
      {"length of four gigabytes", u32(0xffffffff) + "abc", std::nullopt, u32(0xffffffff) + "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view body = c.body;
    const auto taken = takeString(body);
    EXPECT_EQ(taken ? std::optional<std::string>(*taken) : std::nullopt, c.taken);
    // Callers may rely on this: a failed take does not swallow the four length bytes, even when
    // those were readable.
    EXPECT_EQ(body, c.rest);  // untouched when nothing was taken
  }
}

TEST(SftpFields, StatusErrors) {
  // The bodies begin at the code, as the reader has already taken the id off. The zero after "No
  // such file" is the empty language tag that follows the message in SFTP version 3; it does not
  // show in the error.
  const struct {
    const char* name;
    std::string body;
    const char* error;
  } cases[] = {
      {"message in lower case", u32(2) + u32(12) + "No such file" + u32(0), "sftp: no such file"},
      {"no message", u32(4), "sftp: failure"},
      {"message longer than the body", u32(4) + u32(100) + "Failure", "sftp: failure"},
      {"no code", std::string("\0\0", 2), "sftp: malformed packet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sftpStatusError(c.body).message(), c.error);
  }
}

// What a server sends, mutated and cut into pieces of varying size: the reader hands out whole packets
// within its bound or refuses the stream for good, and the fields of each packet read or fail.
void readStream(const std::string& stream) {
  SftpPacketReader reader;
  std::size_t fed = 0, taken = 0;
  // The sizes run 1, 4, 13, 6, 2, 7 and so on, between 1 and 17, so cuts fall at changing places
  // within packets and the loop always advances.
  for (std::size_t piece = 1; fed < stream.size(); piece = piece * 3 % 17 + 1) {
    const auto bytes = std::string_view(stream).substr(fed, piece);
    fed += bytes.size();
    reader.feed(bytes);
    for (;;) {
      auto packet = reader.next();
      if (!packet) {
        // A complete version reply, which a fresh reader would accept; here it must not revive the
        // stream.
        reader.feed(u32(5) + "\x02" + u32(3));
        ASSERT_FALSE(reader.next()) << "a broken stream stays broken: " << base::testing::hexOf(stream);
        return;
      }
      if (!*packet) break;
      const auto& p = **packet;
      ASSERT_LE(p.body.size(), kSftpMaxPacket);
      // Adds up the wire size of each packet: length field, type, body and, except for a version
      // reply, the id. A sum above the stream's size at the end would mean bytes were handed out
      // twice.
      taken += 4 + 1 + p.body.size() + (p.type == kSftpVersion ? 0 : 4);
      // takeString shortens the view it is given, so it works on a copy and p.body keeps its full
      // size for the comparison.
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
  // Without this check, an absent or emptied corpus could leave the fuzz run with little to
  // mutate.
  ASSERT_GE(seeds.size(), 4u);
  // Pieces that matter to the reader: lengths at and just beyond its limits, and the type bytes of
  // the version, status, handle and data replies.
  const std::vector<std::string> tokens = {
      u32(0), u32(1), u32(5), u32(kSftpMaxPacket), u32(kSftpMaxPacket + 1), u32(0xffffffff), "\x02",
      "\x65", "\x66", "\x67"};
  const auto run = base::testing::fuzz(seeds, tokens, {.maxSize = 8 * 1024}, readStream);
  EXPECT_GT(run.rounds, seeds.size());
}

}  // namespace
}  // namespace fixdesk::ssh
