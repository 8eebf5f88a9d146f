/*
 * Checks the DNS encoder and decoder against each other and against hand-built packets. Round
 * trips cover what encode can write; literal bytes supply what it does not produce, namely
 * compression pointers and broken input. The last test feeds mutated packets to decode and holds
 * each one that decodes to a second round trip. sampleResponse serves both the plain round trip
 * and the fuzz seeds.
 */
#include <gtest/gtest.h>

#include "base/fuzz_test_util.h"
#include "netscan/dns_message.h"

namespace fixdesk::netscan::dns {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The records form a chain: the PTR target is the name of the SRV and TXT records, and the SRV
// target is the name of the A record.
Message sampleResponse() {
  Message m;
  m.flags = kFlagResponse | kFlagAuthoritative;
  Record ptr{.name = "_mqtt._tcp.local.", .type = kTypePTR, .ttl = 120, .target = "SN-0001._mqtt._tcp.local."};
  Record srv{.name = "SN-0001._mqtt._tcp.local.", .type = kTypeSRV, .ttl = 120, .target = "velorin-sn-0001.local."};
  srv.port = 1883;
  // 0x8001 is class IN with the top bit set. The codec carries that bit through unchanged, so the
  // round trip test masks it before comparing.
  Record a{.name = "velorin-sn-0001.local.", .type = kTypeA, .klass = 0x8001, .ttl = 120};
  a.ipv4 = {10, 77, 0, 21};
  Record txt{.name = "SN-0001._mqtt._tcp.local.", .type = kTypeTXT, .ttl = 120};
  // The empty second text checks that a zero length byte inside the data is read as a text of its
  // own.
  txt.texts = {"serial=SN-0001", ""};
  m.answers = {ptr};
  m.additionals = {srv, a, txt};
  return m;
}

TEST(DnsMessage, RoundTrip) {
  auto packet = encode(sampleResponse());
  ASSERT_TRUE(packet);
  auto m = decode(*packet);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_TRUE(m->isResponse());
  ASSERT_EQ(m->answers.size(), 1u);
  EXPECT_EQ(m->answers[0].target, "SN-0001._mqtt._tcp.local.");
  ASSERT_EQ(m->additionals.size(), 3u);
  EXPECT_EQ(m->additionals[0].port, 1883);
  EXPECT_EQ(m->additionals[0].target, "velorin-sn-0001.local.");
  EXPECT_EQ(m->additionals[1].ipv4, (std::array<std::uint8_t, 4>{10, 77, 0, 21}));
  EXPECT_EQ(m->additionals[1].klass & kClassMask, kClassIN);
  EXPECT_EQ(m->additionals[2].texts, (std::vector<std::string>{"serial=SN-0001", ""}));
}

TEST(DnsMessage, LabelsWithDotsAreEscaped) {
  Message m;
  m.questions.push_back({.name = "Living\\.room\\\\1._mqtt._tcp.local.", .type = kTypeSRV, .klass = kClassIN});
  auto packet = encode(m);
  ASSERT_TRUE(packet);
  // Offset 12 is the first byte after the header, here the first label's length. Without the
  // escapes it is 6 + 1 + 4 + 1 + 1 = 13.
  EXPECT_EQ((*packet)[12], 13);  // one label "Living.room\1"
  auto back = decode(*packet);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->questions[0].name, m.questions[0].name);
  EXPECT_TRUE(sameName("_MQTT._tcp.LOCAL.", "_mqtt._tcp.local."));
  EXPECT_FALSE(sameName("_mqtt._tcp.local.", "_mqtt._udp.local."));
}

TEST(DnsMessage, CompressedNamesDecode) {
  // Header, question "_mqtt._tcp.local." PTR, answer with the name as a pointer to offset 12
  // and a target "a" + pointer to it.
  Bytes p = {0, 0, 0x84, 0, 0, 1, 0, 1, 0, 0, 0, 0};
  for (std::string l : {"_mqtt", "_tcp", "local"}) {
    p.push_back(static_cast<std::uint8_t>(l.size()));
    p.insert(p.end(), l.begin(), l.end());
  }
  // The first zero ends the name; type PTR and class IN follow.
  p.insert(p.end(), {0, 0, 12, 0, 1});
  // A pointer to 12, type, class, a lifetime of 120 and a data length of 4: two bytes for the
  // label "a", two for the pointer.
  p.insert(p.end(), {0xc0, 12, 0, 12, 0, 1, 0, 0, 0, 120, 0, 4, 1, 'a', 0xc0, 12});
  auto m = decode(p);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->questions[0].name, "_mqtt._tcp.local.");
  EXPECT_EQ(m->answers[0].name, "_mqtt._tcp.local.");
  EXPECT_EQ(m->answers[0].target, "a._mqtt._tcp.local.");
}

TEST(DnsMessage, HostilePacketsFail) {
  const Bytes header1q = {0, 0, 0x84, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  // Takes the head by value, so header1q stays unchanged for the next case.
  auto with = [&](Bytes head, Bytes tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Each label is at the allowed 63 bytes, so only the total can fail: the fourth label brings it
  // to 1 + 4 * 64 = 257, over 255.
  Bytes longName = header1q;
  for (int i = 0; i < 5; ++i) {
    longName.push_back(63);
    longName.insert(longName.end(), 63, 'x');
  }
  longName.insert(longName.end(), {0, 0, 1, 0, 1});
  // The cases with record data use an answer count of 1 and the root as record name, a single zero
  // byte. In "target past its record" the name is well formed and inside the packet, so only the
  // comparison with the record's end refuses it.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"short header", {0, 0, 0x84}},
      {"count beyond the packet", {0, 0, 0x84, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0}},
      {"pointer to itself", with(header1q, {0xc0, 12, 0, 1, 0, 1})},
      {"pointer forward", with(header1q, {0xc0, 14, 0, 0, 1, 0, 1})},
      {"pointer loop through a label", with(header1q, {1, 'a', 0xc0, 12, 0, 1, 0, 1})},
      {"pointer past the end", with(header1q, {0xc0})},
      {"label past the end", with(header1q, {9, 'a', 'b'})},
      {"reserved label type", with(header1q, {0x40, 0, 0, 1, 0, 1})},
      {"name over 255 bytes", longName},
      {"question cut short", with(header1q, {0, 0, 1})},
      {"record data past the end", Bytes{0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 9, 1}},
      {"address of wrong length",
       Bytes{0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 3, 1, 2, 3}},
      {"target past its record",
       Bytes{0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 12, 0, 1, 0, 0, 0, 1, 0, 1, 3, 'a', 'b', 'c', 0}},
      {"text past its record", Bytes{0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16, 0, 1, 0, 0, 0, 1, 0, 2, 5, 'a'}},
  };
  for (const auto& [name, packet] : cases) EXPECT_FALSE(decode(packet)) << name;
}

TEST(DnsMessage, EncodeRefusesWhatCannotBeWritten) {
  Message m;
  // 64 is the first length over the label limit.
  m.questions.push_back({.name = std::string(64, 'x') + ".local.", .type = kTypeA, .klass = kClassIN});
  EXPECT_FALSE(encode(m));
  // An empty label is accepted only when it is the sole one, as in ".".
  m.questions[0].name = "a..local.";
  EXPECT_FALSE(encode(m));
}

// Random and mutated packets: the decoder must fail or succeed, never read out of bounds (the
// sanitizer builds run this too) nor loop. Seeds are the committed corpus plus our own encodings.
TEST(DnsMessage, SurvivesRandomAndMutatedPackets) {
  auto seeds = base::testing::readCorpus(FIXDESK_DNS_CORPUS);
  ASSERT_GE(seeds.size(), 4u);
  const auto own = *encode(sampleResponse());
  seeds.emplace_back(own.begin(), own.end());
  // Pointers, the longest label, a record's type and class, an address's length.
  const std::vector<std::string> tokens = {
      std::string("\xc0\x0c", 2),         std::string("\xc0\x00", 2), "\x3f",
      std::string("\x00\x0c\x00\x01", 4), std::string("\x00\x04", 2), std::string("\x00\x00", 2)};
  std::size_t decoded = 0;
  const auto run = base::testing::fuzz(seeds, tokens, {.maxSize = 1500}, [&](const std::string& input) {
    const Bytes packet(input.begin(), input.end());
    auto m = decode(packet);
    // Refusing a mutated packet is a correct outcome, so only decoded ones are checked further.
    if (!m) return;
    ++decoded;
    // Whatever decodes and encodes again decodes to the same names.
    auto again = encode(*m);
    if (!again) return;
    auto back = decode(*again);
    // This packet comes from encode, so failing to decode it is an error, unlike for the mutated
    // input. A fatal assertion leaves only this lambda, not the test.
    ASSERT_TRUE(back) << base::testing::hexOf(input);
    // Fatal because the loop below indexes both lists with the same counter.
    ASSERT_EQ(back->answers.size(), m->answers.size()) << base::testing::hexOf(input);
    for (std::size_t i = 0; i < m->answers.size(); ++i) {
      EXPECT_EQ(back->answers[i].name, m->answers[i].name) << base::testing::hexOf(input);
      EXPECT_EQ(back->answers[i].target, m->answers[i].target) << base::testing::hexOf(input);
    }
  });
  EXPECT_GT(run.rounds, seeds.size());
  // Without this the test could pass with every input refused and the comparisons above never
  // reached.
  EXPECT_GT(decoded, 0u);
}

}  // namespace
}  // namespace fixdesk::netscan::dns
