// The simulated appliance's recoveries and restarts, seen from the PC namespace of the test bed.
// Start through `scripts/lan exec`, which checks that namespace's routes.

#include <gtest/gtest.h>
#include <netdb.h>

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <optional>

#include "appliance-sim/testing/bed.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using json = base::Json;

// Runs each test against one simulated appliance, whose state is saved before the test and
// restored after it, so tests can change settings, address and host key freely.
class SimLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bed = testing::Bed::fromEnvironment();
    // The skip leaves SetUp at once, with saved_ still empty.
    if (!bed) GTEST_SKIP() << testing::Bed::kNotInBed;
    bed_ = *bed;
    // The last appliance, which the scan tests expect back as it was: every change is undone.
    index_ = bed_.count();
    home_ = bed_.home(index_);
    saved_ = bed_.save(index_);
  }

  void TearDown() override {
    // TearDown also runs after a skipped SetUp; the empty string then means that there is nothing
    // to restore.
    if (!saved_.empty()) bed_.restore(index_, saved_);
  }

  std::string id() const { return std::to_string(index_); }
  std::string address(int host) const { return bed_.address(host); }
  std::string lan(std::vector<std::string> args) { return bed_.lan(std::move(args)); }
  static std::optional<json> get(const std::string& addr, const std::string& path) {
    return testing::Bed::get(addr, path);
  }
  static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testing::pollUntil(done, limit);
  }
  static std::string hostKey(const std::string& addr) { return testing::Bed::hostKey(addr); }

  testing::Bed bed_;
  std::string home_, saved_;
  int index_ = 0;
};

TEST_F(SimLanTest, VelorinResolvesToTheFirstAppliance) {
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  ASSERT_EQ(::getaddrinfo("velorin", nullptr, &hints, &found), 0);
  char text[INET_ADDRSTRLEN];
  // Copies the address out as text before the result list is freed.
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  ::freeaddrinfo(found);
  EXPECT_EQ(std::string(text), address(21));
}

TEST_F(SimLanTest, AgentAnswersPingAndEchoesAnAcceptedRecovery) {
  // Steps of 150 ms keep the recovery going long enough for the status read and the second request
  // below to find it unfinished.
  lan({"ctl", id(), R"({"agent_version":7,"step_ms":150})"});
  EXPECT_EQ(lan({"agent", id(), "/ping"}), R"({"version":7})");
  // The apostrophe in the branch shows whether the body gets through the command's quoting
  // unchanged; the agent's echo is compared as exact text.
  const std::string body = R"({"factory_reset":false,"branch":"it's"})";
  ASSERT_EQ(lan({"agent", id(), "/recover", body}), body);
  auto first = get(home_, "/recovery/status");
  ASSERT_TRUE(first);
  EXPECT_TRUE((*first)["in_progress"].get<bool>());
  EXPECT_EQ((*first)["branch"], "it's");
  EXPECT_EQ(json::parse(lan({"agent", id(), "/recover", body}))["error"], "busy: a recovery is in progress");

  std::optional<json> last;
  ASSERT_TRUE(waitFor(
      [&] {
        // Keeps the latest answer, so the checks after the wait look at the very status that ended
        // it.
        last = get(home_, "/recovery/status");
        return last && !(*last)["in_progress"].get<bool>();
      },
      5s));
  for (const auto& step : (*last)["steps"]) EXPECT_TRUE(step["completed"].get<bool>()) << step;
  EXPECT_EQ((*last)["error"], "");
  EXPECT_TRUE((*last)["finished_at"].is_string());
}

TEST_F(SimLanTest, AgentRefusesWhileAHealthCheckRunsOrWhenTold) {
  const std::string body = R"({"factory_reset":false,"branch":"master"})";
  lan({"ctl", id(), R"({"health_busy":true})"});
  EXPECT_TRUE((*get(home_, "/health-check/status"))["in_progress"].get<bool>());
  EXPECT_EQ(lan({"agent", id(), "/recover", body}), R"({"error":"busy: a health check is in progress"})");
  // Clears the busy flag in the same call, so the refusal that follows cannot come from the health
  // check.
  lan({"ctl", id(), R"({"health_busy":false,"refuse":"always"})"});
  EXPECT_EQ(lan({"agent", id(), "/recover", body}), R"({"error":"recovery refused"})");
}

TEST_F(SimLanTest, RebootIsSilentForItsTimeThenTheApplianceAnswersAgain) {
  lan({"ctl", id(), R"({"reboot_delay_ms":0,"reboot_ms":800})"});
  // A restart that an earlier test began may still be under way: this one waits for it to end.
  ASSERT_TRUE(waitFor(
      [&] {
        // An appliance that is still restarting may give no JSON, so parsing must not throw. An
        // answer without "already" counts as not accepted, and the request is repeated until a
        // restart of its own begins.
        const auto answer = json::parse(lan({"agent", id(), "/reboot"}), nullptr, false);
        return answer.is_object() && !answer.value("already", true);
      },
      15s));
  const auto start = std::chrono::steady_clock::now();
  // Waiting for silence comes first: right after the request the appliance may still answer, and
  // the next wait would end before the restart had begun.
  ASSERT_TRUE(waitFor([&] { return !get(home_, "/system/info"); }, 2s));
  ASSERT_TRUE(waitFor([&] { return get(home_, "/system/info").has_value(); }, 5s));
  // The configured silence is 800 ms; the lower bound of 500 ms leaves room for the polling to
  // notice the start and the end late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_FALSE(hostKey(home_).empty()) << "sshd answers again";
}

TEST_F(SimLanTest, FactoryResetReturnsAtTheNewAddressWithANewHostKey) {
  const auto elsewhere = address(150);
  const auto keyBefore = hostKey(home_);
  ASSERT_FALSE(keyBefore.empty());
  // The short times bring the whole reset within the waits below, and the return address makes the
  // appliance come back at another host than home_.
  lan({"ctl", id(), R"({"step_ms":50,"settle_ms":200,"reboot_ms":500,"return_address":")" + elsewhere + R"("})"});
  const std::string body = R"({"factory_reset":true,"branch":"master"})";
  ASSERT_EQ(lan({"agent", id(), "/recover", body}), body);

  // Before it goes silent its steps are all done, the recovery still in progress.
  std::optional<json> last;
  ASSERT_TRUE(waitFor(
      [&] {
        // Stores only real answers, so when the address falls silent `last` still holds the final
        // status before that.
        auto now = get(home_, "/recovery/status");
        if (now) last = now;
        return !now;
      },
      3s));
  ASSERT_TRUE(last);
  EXPECT_TRUE((*last)["in_progress"].get<bool>());
  for (const auto& step : (*last)["steps"]) EXPECT_TRUE(step["completed"].get<bool>()) << step;

  std::optional<json> back;
  // The assignment inside the condition keeps the first answer from the new address for the checks
  // that follow.
  ASSERT_TRUE(waitFor([&] { return (back = get(elsewhere, "/recovery/status")).has_value(); }, 5s));
  EXPECT_FALSE((*back)["in_progress"].get<bool>());
  EXPECT_TRUE((*back)["finished_at"].is_string());
  // The serial number saved before the test shows that it is the same appliance that answers at
  // the new address.
  EXPECT_EQ((*get(elsewhere, "/system/info"))["device"]["pretty_serial_number"], json::parse(saved_)["serial"]);
  const auto keyAfter = hostKey(elsewhere);
  EXPECT_FALSE(keyAfter.empty());
  EXPECT_NE(keyAfter, keyBefore);
  // The old address must stay silent, or the appliance would be reachable at both.
  EXPECT_FALSE(get(home_, "/system/info"));
}

}  // namespace
}  // namespace fixdesk::sim
