#include "netscan/mdns_answers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

namespace fixdesk::netscan {
namespace {

const std::string kService = "_mqtt._tcp.local.";

dns::Record ptr(const std::string& instance) {
  return {.name = kService, .type = dns::kTypePTR, .target = instance};
}
dns::Record srv(const std::string& instance, const std::string& host) {
  return {.name = instance, .type = dns::kTypeSRV, .target = host, .port = 1883};
}
dns::Record a(const std::string& host, std::array<std::uint8_t, 4> ip) {
  return {.name = host, .type = dns::kTypeA, .ipv4 = ip};
}
dns::Message answer(std::vector<dns::Record> answers, std::vector<dns::Record> additionals = {}) {
  dns::Message m;
  m.answers = std::move(answers);
  m.additionals = std::move(additionals);
  return m;
}

using Question = std::pair<std::string, std::uint16_t>;

struct Asked {
  std::vector<Question> questions;
  MdnsAnswers::Ask func() {
    return [this](const std::string& name, std::uint16_t type) { questions.emplace_back(name, type); };
  }
};

// PTR, then SRV, then A, each in a packet of its own: what is missing is asked for, and the instance
// is handed over once resolved and again only when its addresses change.
TEST(MdnsAnswers, FollowsAnInstanceToItsAddresses) {
  Asked asked;
  MdnsAnswers answers(kService, asked.func());
  EXPECT_TRUE(answers.take(answer({ptr("SN-1._mqtt._tcp.local.")})).empty());
  EXPECT_EQ(asked.questions.back(), Question("SN-1._mqtt._tcp.local.", dns::kTypeSRV));
  EXPECT_TRUE(answers.take(answer({srv("sn-1._MQTT._tcp.local.", "Velorin-1.local.")})).empty());
  EXPECT_EQ(asked.questions.back(), Question("velorin-1.local.", dns::kTypeA));

  auto ready = answers.take(answer({a("velorin-1.local.", {10, 0, 0, 5})}));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].instance, "SN-1._mqtt._tcp.local.");
  EXPECT_EQ(ready[0].ipv4, (std::vector<std::array<std::uint8_t, 4>>{{10, 0, 0, 5}}));
  EXPECT_TRUE(answers.take(answer({a("VELORIN-1.local.", {10, 0, 0, 5})})).empty());
  ready = answers.take(answer({a("velorin-1.local.", {10, 0, 0, 6})}));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].ipv4.size(), 2u);

  // A new round asks again for what is still missing, and only that.
  asked.questions.clear();
  answers.take(answer({ptr("SN-2._mqtt._tcp.local.")}));
  asked.questions.clear();
  answers.askMissing();
  EXPECT_EQ(asked.questions, (std::vector<Question>{{"SN-2._mqtt._tcp.local.", dns::kTypeSRV}}));
}

// A responder's usual packet: the PTR answered, SRV and A as additional records, in any order.
TEST(MdnsAnswers, ResolvesOnePacketWhateverTheOrderOfItsRecords) {
  Asked asked;
  MdnsAnswers answers(kService, asked.func());
  auto ready =
      answers.take(answer({a("h.local.", {10, 0, 0, 7}), srv("x._mqtt._tcp.local.", "h.local.")},
                          {ptr("x._mqtt._tcp.local."),
                           {.name = "_http._tcp.local.", .type = dns::kTypePTR, .target = "y._http._tcp.local."}}));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].instance, "x._mqtt._tcp.local.");
  EXPECT_TRUE(asked.questions.empty());
}

// A flood of distinct names: each packet costs the same however many came before, and what is kept
// stays bounded.
TEST(MdnsAnswers, AFloodOfNamesStaysLinearAndBounded) {
  Asked asked;
  MdnsAnswers answers(kService, asked.func());
  constexpr std::size_t kNames = 3 * kMaxMdnsInstances;
  std::size_t delivered = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < kNames; ++i) {
    const auto name = "n" + std::to_string(i) + "._mqtt._tcp.local.";
    const auto host = "h" + std::to_string(i) + ".local.";
    dns::Message m = answer({ptr(name)}, {srv(name, host)});
    for (std::uint8_t k = 0; k < 40; ++k) m.additionals.push_back(a(host, {10, 1, static_cast<std::uint8_t>(i), k}));
    delivered += answers.take(m).size();
  }
  EXPECT_EQ(delivered, kMaxMdnsInstances);
  // Quadratic bookkeeping took tens of seconds here; linear takes well under one.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace fixdesk::netscan
