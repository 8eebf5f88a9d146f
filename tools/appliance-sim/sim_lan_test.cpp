// The simulated appliance's recoveries and restarts, seen from the PC namespace of the test bed.
// Start through `scripts/lan exec`, which checks that namespace's routes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netdb.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "netscan/child_process.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class SimLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = env("FIXDESK_LAN_NET");
    script_ = env("FIXDESK_LAN_SCRIPT");
    if (net_.empty() || script_.empty()) GTEST_SKIP() << "not in the test bed: run through scripts/lan exec";
    // The last appliance, which the scan tests expect back as it was: every change is undone.
    index_ = std::atoi(env("FIXDESK_LAN_COUNT").c_str());
    ASSERT_GE(index_, 1);
    home_ = address(20 + index_);
    auto state = json::parse(lan({"ctl", id(), "{}"}), nullptr, false);
    ASSERT_TRUE(state.is_object());
    state.erase("rebooting");
    saved_ = state.dump();
  }

  void TearDown() override {
    if (saved_.empty()) return;
    // Back home and as it was, once any restart under way is over.
    waitFor([&] { return !json::parse(lan({"ctl", id(), "{}"}))["rebooting"].get<bool>(); }, 10s);
    lan({"move", id(), home_});
    lan({"ctl", id(), saved_});
  }

  std::string id() const { return std::to_string(index_); }
  std::string address(int host) const { return net_ + "." + std::to_string(host); }

  // Runs scripts/lan with these arguments; its output.
  std::string lan(std::vector<std::string> args) {
    args.insert(args.begin(), script_);
    auto out = netscan::runChild(args, 10s);
    EXPECT_TRUE(out) << out.error().message();
    if (!out) return "";
    EXPECT_EQ(out->exitStatus, 0) << out->stdoutText;
    auto text = out->stdoutText;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // A device API read: the body of a 200 answer, or nothing when the appliance does not answer.
  static std::optional<json> get(const std::string& addr, const std::string& path) {
    httplib::Client client(addr, 12200);
    client.set_connection_timeout(0, 300'000);
    client.set_read_timeout(1, 0);
    auto res = client.Get(path.c_str());
    if (!res || res->status != 200) return std::nullopt;
    return json::parse(res->body, nullptr, false);
  }

  static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  std::string hostKey(const std::string& addr) {
    auto out = netscan::runChild({"ssh-keyscan", "-T", "2", "-t", "ed25519", addr}, 5s);
    if (!out) return "";
    auto line = out->stdoutText;
    return line.substr(line.find(' ') + 1);
  }

  std::string net_, script_, home_, saved_;
  int index_ = 0;
};

TEST_F(SimLanTest, VelorinResolvesToTheFirstAppliance) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  ASSERT_EQ(::getaddrinfo("velorin", nullptr, &hints, &found), 0);
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  ::freeaddrinfo(found);
  EXPECT_EQ(std::string(text), address(21));
}

TEST_F(SimLanTest, AgentAnswersPingAndEchoesAnAcceptedRecovery) {
  lan({"ctl", id(), R"({"agent_version":7,"step_ms":150})"});
  EXPECT_EQ(lan({"agent", id(), "/ping"}), R"({"version":7})");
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
  lan({"ctl", id(), R"({"health_busy":false,"refuse":"always"})"});
  EXPECT_EQ(lan({"agent", id(), "/recover", body}), R"({"error":"recovery refused"})");
}

TEST_F(SimLanTest, RebootIsSilentForItsTimeThenTheApplianceAnswersAgain) {
  lan({"ctl", id(), R"({"reboot_delay_ms":0,"reboot_ms":800})"});
  lan({"agent", id(), "/reboot"});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] { return !get(home_, "/system/info"); }, 2s));
  ASSERT_TRUE(waitFor([&] { return get(home_, "/system/info").has_value(); }, 5s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_FALSE(hostKey(home_).empty()) << "sshd answers again";
}

TEST_F(SimLanTest, FactoryResetReturnsAtTheNewAddressWithANewHostKey) {
  const auto elsewhere = address(150);
  const auto keyBefore = hostKey(home_);
  ASSERT_FALSE(keyBefore.empty());
  lan({"ctl", id(), R"({"step_ms":50,"settle_ms":200,"reboot_ms":500,"return_address":")" + elsewhere + R"("})"});
  const std::string body = R"({"factory_reset":true,"branch":"master"})";
  ASSERT_EQ(lan({"agent", id(), "/recover", body}), body);

  // Before it goes silent its steps are all done, the recovery still in progress.
  std::optional<json> last;
  ASSERT_TRUE(waitFor(
      [&] {
        auto now = get(home_, "/recovery/status");
        if (now) last = now;
        return !now;
      },
      3s));
  ASSERT_TRUE(last);
  EXPECT_TRUE((*last)["in_progress"].get<bool>());
  for (const auto& step : (*last)["steps"]) EXPECT_TRUE(step["completed"].get<bool>()) << step;

  std::optional<json> back;
  ASSERT_TRUE(waitFor([&] { return (back = get(elsewhere, "/recovery/status")).has_value(); }, 5s));
  EXPECT_FALSE((*back)["in_progress"].get<bool>());
  EXPECT_TRUE((*back)["finished_at"].is_string());
  EXPECT_EQ((*get(elsewhere, "/system/info"))["device"]["pretty_serial_number"], json::parse(saved_)["serial"]);
  const auto keyAfter = hostKey(elsewhere);
  EXPECT_FALSE(keyAfter.empty());
  EXPECT_NE(keyAfter, keyBefore);
  EXPECT_FALSE(get(home_, "/system/info"));
}

}  // namespace
}  // namespace fixdesk::sim
