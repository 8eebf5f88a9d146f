/*
 * Gives each test one appliance to work on and puts it back afterwards. SetUp picks the highest
 * index, saves that appliance's state, and empties its received list; TearDown restores the state
 * and empties the list again. Between them, a test logs in with connect, runs commands through
 * exec, and checks what arrived with received.
 */
#include "ssh_bed_test_util.h"

#include <unistd.h>

#include <cstdlib>

#include "netscan/child_process.h"

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The bed's admin account, as scripts/lan makes it.
const ssh::Account kAdmin{"velorinadmin", "velorin-test-1"};

}  // namespace

CurlReply splitCurl(std::string out) {
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The status is whatever follows the last newline, so a body may span lines: "a\nb\n200" gives
  // 200 and "a\nb". Without a newline the whole text is the status and the body is empty.
  const auto nl = out.rfind('\n');
  const std::string status = nl == std::string::npos ? out : out.substr(nl + 1);
  return {std::atoi(status.c_str()), nl == std::string::npos ? "" : out.substr(0, nl)};
}

void SshBedTest::SetUp() {
  bed_ = testing::Bed::fromEnvironment();
  if (!bed_) GTEST_SKIP() << testing::Bed::kNotInBed;
  index_ = bed_->count();
  home_ = bed_->home(index_);
  saved_ = bed_->save(index_);
  ctl(R"({"received":[]})");
  dir_ = std::filesystem::temp_directory_path() / ("sim-lan-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir_);
}

void SshBedTest::TearDown() {
  // TearDown also runs after a skipped SetUp, when there is nothing to restore.
  if (!bed_) return;
  bed_->restore(index_, saved_);
  ctl(R"({"received":[]})");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

json SshBedTest::ctl(const std::string& patch) {
  // With exceptions off, unparsable output gives a discarded value instead of throwing.
  return json::parse(bed_->lan({"ctl", std::to_string(index_), patch}), nullptr, false);
}

json SshBedTest::received() {
  // The control endpoint is on the appliance's loopback: asked from its namespace, as ctl does.
  const char* prefix = std::getenv("FIXDESK_LAN_PREFIX");
  const auto ns = std::string(prefix ? prefix : "fd") + "a" + std::to_string(index_);
  auto out = netscan::runChild(
      {"ip", "netns", "exec", ns, "curl", "-sS", "--noproxy", "*", "http://127.0.0.1:12299/received"}, 10s);
  EXPECT_TRUE(out && out->exitStatus == 0);
  return out ? json::parse(out->stdoutText, nullptr, false) : json();
}

std::unique_ptr<ssh::VfSshClient> SshBedTest::connect(const std::string& addr) {
  ssh::ClientOptions options;
  // Clients within one test share this file; other tests have their own directory.
  options.knownHostsPath = dir_ / "known_hosts";
  auto client = ssh::VfSshClient::New(addr.empty() ? home_ : addr, kAdmin, options);
  EXPECT_TRUE(client) << client.error().message();
  return client ? std::move(*client) : nullptr;
}

std::string SshBedTest::exec(ssh::Connector& conn, const std::string& command) {
  auto out = conn.Exec(command);
  EXPECT_TRUE(out.ok()) << command << ": " << (out.err ? out.err->message() : "") << "\n" << out.output;
  return out.output;
}

}  // namespace fixdesk::sim
