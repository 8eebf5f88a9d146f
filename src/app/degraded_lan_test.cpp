// The main flows of the application object on a LAN that misbehaves: every appliance's link delays
// what the appliance sends by 150 ms ± 30 ms and loses 3 % of it, and then appliance 3's link goes
// down for 20 s in the middle of a command, a download and a terminal. Each flow must end with its
// outcome and message and within its bound, and nothing may be left behind (threads, descriptors,
// namespaces). One summary line per flow. Start through `scripts/lan exec`; the links are put back
// at the end, also when a check fails.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>

#include <fmt/format.h>

#include "app/lan_fixture_test_util.h"
#include "base/text.h"
#include "netscan/child_process.h"
#include "ssh/known_hosts.h"
#include "ssh/options.h"

namespace fixdesk::app {
namespace {

using namespace std::chrono_literals;
using base::Json;
using Clock = std::chrono::steady_clock;
using sim::testing::Bed;

constexpr int kAppliance = 3;
constexpr const char* kImpaired = "delay 150ms 30ms loss 3%";
constexpr std::size_t kBundleBytes = 20u << 20;
constexpr auto kOutage = 20s;

std::size_t entries(const char* dir, const std::string& prefix = "") {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    n += it->path().filename().string().starts_with(prefix);
  return n;
}

// The links of the bed's LAN namespace: a degraded link adds two, which `off` must take away again.
std::size_t lanLinks() {
  const char* prefix = std::getenv("FIXDESK_LAN_PREFIX");
  auto out = netscan::runChild({"ip", "-n", std::string(prefix ? prefix : "fd") + "lan", "-o", "link", "show"}, 5s);
  return out ? static_cast<std::size_t>(std::count(out->stdoutText.begin(), out->stdoutText.end(), '\n')) : 0;
}

// Threads and descriptors of this process; namespaces and LAN links of this bed (other beds may
// come and go meanwhile).
struct Counts {
  std::size_t threads, fds, namespaces, links;
  static Counts now() {
    const char* prefix = std::getenv("FIXDESK_LAN_PREFIX");
    return {entries("/proc/self/task"), entries("/proc/self/fd"), entries("/run/netns", prefix ? prefix : "fd"),
            lanLinks()};
  }
};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One line per flow, as the suite's output.
void summary(const std::string& flow, const std::string& outcome, Clock::duration took, Clock::duration bound) {
  std::printf("degraded: %-10s %s in %.1f s (bound %.0f s)\n", flow.c_str(), outcome.c_str(), seconds(took),
              seconds(bound));
  std::fflush(stdout);
  EXPECT_LE(took, bound) << flow << " outlasted its bound";
}

// Browser mode's way of saving: into one folder under the name the core proposes.
class FolderUi final : public platform::UiContext {
 public:
  explicit FolderUi(std::filesystem::path dir) : dir_(std::move(dir)) {}
  void emitEvent(const std::string&, const std::vector<Json>&) override {}
  base::Result<std::string> saveFileDialog(const std::string&, const std::string& defaultName) override {
    return (dir_ / defaultName).string();
  }
  base::Result<std::string> chooseFolderDialog(const std::string&) override { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

class DegradedLan : public testing::AppLanTest {
 protected:
  DegradedLan() : AppLanTest(kAppliance) {}

  void SetUp() override {
    AppLanTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    saveDir_ = std::filesystem::path(home_) / "saved";
    std::filesystem::create_directories(saveDir_);
    app_->startup(std::make_shared<FolderUi>(saveDir_));
    // Shorter polls and bundle wait than the product's, to keep the suite short; the SSH and HTTP
    // bounds are the product's.
    app_->timing.poll = 500ms;
    app_->logsTiming = logsTiming{.interval = 500ms, .timeout = 60s};
    // 4 s (not 2 s) from the last recovery step to the restart: over this link a poll takes about a
    // second, and a reset's outcome rests on the steps of the last poll before the restart.
    bed_.ctl(kAppliance, R"({"settle_ms":4000,"reboot_ms":3000})");
    before_ = Counts::now();
    degraded_ = true;  // put back in TearDown, whatever happens from here
    bed_.lan({"degrade", "all", kImpaired});
    // The file each bundle is read from, as the app's own poll gives it.
    app_->logsResult = [real = app_->logsResult, this](ssh::Connector& conn, const std::string& id) {
      auto task = real(conn, id);
      if (task) {
        std::lock_guard lock(mu_);
        remotePath_ = task->AbsoluteFileName;
      }
      return task;
    };
  }

  void TearDown() override {
    putLinksBack();
    AppLanTest::TearDown();
  }

  // Whatever happened: the link up and every link plugged straight in again.
  void putLinksBack() {
    if (!degraded_) return;
    degraded_ = false;
    bed_.lan({"link", std::to_string(kAppliance), "up"});
    bed_.lan({"degrade", "all", "off"});
  }

  // The command's output, or why there is none.
  std::string onAppliance(const std::string& command) {
    auto conn = app_->connFor(key());
    if (!conn) return "no connection: " + conn.error().message();
    auto out = (*conn)->Exec(command);
    return out.ok() ? out.output : "failed: " + out.err->message();
  }

  static std::string decoded(const std::vector<Json>& chunks) {
    std::string all;
    for (const auto& c : chunks) all += base::base64Decode(c.get<std::string>()).value_or("");
    return all;
  }

  // The terminal's output once it shows text or has ended, or all of it when the limit passed.
  std::string waitScreen(const std::string& id, const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      auto shown = decoded(events_.waitPayloads("term:data:" + id, 250ms,
                                                [&](const std::vector<Json>& c) { return decoded(c).contains(text); }));
      if (shown.contains(text) || exited(id) || Clock::now() >= deadline) return shown;
    }
  }

  bool exited(const std::string& id) { return events_.count("term:exit:" + id) > 0; }

  std::filesystem::path saveDir_;
  bool degraded_ = false;
  Counts before_{};  // before the links were degraded
  std::mutex mu_;
  std::string remotePath_;  // guarded by mu_
};

TEST_F(DegradedLan, EveryFlowEndsRightlyWithinItsBoundAndLeavesNothingBehind) {
  const Counts before = before_;

  // Scan: every appliance of the bed, each probe crossing the slow link four times.
  {
    const auto start = Clock::now();
    app_->StartScan();
    auto done = events_.waitFor("scan:done", 40s);
    const auto took = Clock::now() - start;
    std::set<std::string> found;
    for (const auto& d : app_->ListDevices()) found.insert(d.Serial);
    std::set<std::string> want;
    for (int i = 1; i <= bed_.count(); ++i) want.insert(Bed::serial(i));
    for (const auto& s : want) EXPECT_TRUE(found.contains(s)) << s << " not found";
    summary("scan", fmt::format("{} of {} appliances", std::count_if(want.begin(), want.end(),
                                                                    [&](const auto& s) { return found.contains(s); }),
                                want.size()),
            took, 40s);
    ASSERT_FALSE(done.is_null()) << "no scan:done";
  }

  // Connect, by key as the device page does.
  {
    const auto start = Clock::now();
    auto r = app_->Connect(key());
    summary("connect", r ? "connected" : "failed: " + r.error().message(), Clock::now() - start, 15s);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(app_->registry->Get(key()).first.Connected);
  }

  // Recovery with factory reset; the appliance returns at another address.
  {
    const std::string elsewhere = bed_.address(160);
    bed_.ctl(kAppliance, R"({"return_address":")" + elsewhere + R"("})");
    const auto start = Clock::now();
    auto r = app_->StartRecover(key(), "master", true);
    ASSERT_TRUE(r) << r.error().message();
    const auto bound = app_->timing.returnWait + 30s;
    auto done = events_.waitFor("op:done", std::chrono::duration_cast<std::chrono::milliseconds>(bound));
    const auto took = Clock::now() - start;
    summary("recovery",
            done.is_null() ? "no op:done"
                           : fmt::format("{} at {}{}", done["outcome"].get<std::string>(),
                                         done["address"].get<std::string>(),
                                         done["reason"].get<std::string>().empty()
                                             ? ""
                                             : " (" + done["reason"].get<std::string>() + ")"),
            took, bound);
    ASSERT_FALSE(done.is_null());
    EXPECT_EQ(done["outcome"], "succeeded") << done;
    EXPECT_EQ(done["reason"], "") << done;
    EXPECT_EQ(done["addressMoved"], true);
    EXPECT_EQ(done["address"], elsewhere);
    // Back home for the rest, over a fresh connection (the reset gave the appliance a new host key).
    bed_.restore(kAppliance, saved_);
    bed_.ctl(kAppliance, R"({"settle_ms":4000,"reboot_ms":3000})");
    ASSERT_TRUE(ssh::forgetHost(platform::knownHostsPath(platform::configDir()), address()));
    // The PC's neighbour entry for the home address failed while the appliance was away: the first
    // packets there may still meet it.
    ASSERT_TRUE(sim::testing::pollUntil([&] { return Bed::get(address(), "/system/info").has_value(); }, 15s));
    auto again = app_->ConnectManual(address());
    ASSERT_TRUE(again) << again.error().message();
  }

  // A 20 MB bundle, byte for byte.
  bed_.ctl(kAppliance, R"({"logs_bundle_bytes":)" + std::to_string(kBundleBytes) +
                           R"(,"logs_in_progress_polls":1,"logs_outcome":"SUCCESS"})");
  {
    const auto start = Clock::now();
    auto saved = app_->DownloadDeviceLogs(key());
    const auto took = Clock::now() - start;
    std::string outcome = saved ? "saved" : "failed: " + saved.error().message();
    if (saved) {
      std::string remote;
      {
        std::lock_guard lock(mu_);
        remote = remotePath_;
      }
      const auto here = netscan::runChild({"sha256sum", *saved}, 30s);
      const auto there = onAppliance("sha256sum " + base::shellQuote(remote));
      const bool same = here && here->stdoutText.size() >= 64 && here->stdoutText.substr(0, 64) == there.substr(0, 64);
      outcome += fmt::format(", {} bytes, {}", std::filesystem::file_size(*saved), same ? "identical" : "DIFFERENT");
      EXPECT_TRUE(same) << (here ? here->stdoutText : "") << " vs " << there;
      EXPECT_GE(std::filesystem::file_size(*saved), kBundleBytes);
      std::filesystem::remove(*saved);
    }
    summary("download", outcome, took, app_->logsTiming.timeout + 60s);
    ASSERT_TRUE(saved) << saved.error().message();
  }

  // A terminal session.
  {
    const auto start = Clock::now();
    auto id = app_->OpenTerminal(key());
    ASSERT_TRUE(id) << id.error().message();
    ASSERT_TRUE(app_->WriteTerminal(*id, base::base64Encode("echo degraded-$((6*7))\r")));
    const bool shown = waitScreen(*id, "degraded-42", 15s).contains("degraded-42");
    ASSERT_TRUE(app_->WriteTerminal(*id, base::base64Encode("exit\r")));
    const bool ended = events_.waitCount("term:exit:" + *id, 1);
    summary("terminal", fmt::format("{}, {}", shown ? "echoed" : "NO ECHO", ended ? "exited" : "NO EXIT"),
            Clock::now() - start, 30s);
    EXPECT_TRUE(shown) << waitScreen(*id, "degraded-42", 0ms);
    EXPECT_TRUE(ended);
  }

  // The link goes down for 20 s in the middle of a command, a download and a terminal.
  {
    auto conn = app_->connFor(key());
    ASSERT_TRUE(conn) << conn.error().message();
    auto term = app_->OpenTerminal(key());
    ASSERT_TRUE(term) << term.error().message();
    const auto start = Clock::now();
    auto command = std::async(std::launch::async, [c = *conn] { return c->Exec("sleep 3; echo after-$((6*7))"); });
    auto download = std::async(std::launch::async, [this] { return app_->DownloadDeviceLogs(key()); });
    // Down once the bundle is on its way.
    sim::testing::pollUntil(
        [&] {
          for (const auto& f : std::filesystem::directory_iterator(saveDir_))
            if (f.file_size() > 0) return true;
          return false;
        },
        20s);
    bed_.lan({"link", std::to_string(kAppliance), "down"});
    std::this_thread::sleep_for(kOutage);  // the outage itself: nothing to await
    bed_.lan({"link", std::to_string(kAppliance), "up"});

    // The command: its output, or the end of the connection if the keep-alive gave up on it.
    const auto commandBound = ssh::kCommandBound + 5s;
    const bool commandEnded = command.wait_for(commandBound - (Clock::now() - start)) == std::future_status::ready;
    std::string commandOutcome = "HUNG";
    if (commandEnded) {
      auto out = command.get();
      commandOutcome = out.ok() ? "output " + std::string(base::trimSpace(out.output))
                                : "failed: " + out.err->message();
      if (out.ok())
        EXPECT_EQ(base::trimSpace(out.output), "after-42");
      else
        EXPECT_EQ(out.err->message(), "connection to device closed while running command");
    }
    summary("command", commandOutcome, Clock::now() - start, commandBound);
    EXPECT_TRUE(commandEnded);

    // The terminal: still answering, or ended with its exit event.
    {
      std::string outcome;
      if (exited(*term)) {
        outcome = "ended with its exit";
      } else {
        // Written while the connection may still be giving up: then the write fails or goes nowhere.
        (void)app_->WriteTerminal(*term, base::base64Encode("echo back-$((6*7))\r"));
        const bool shown = waitScreen(*term, "back-42", 30s).contains("back-42");
        outcome = shown ? "answering" : (exited(*term) ? "ended with its exit" : "HUNG");
        if (shown) app_->CloseTerminal(*term);
      }
      EXPECT_TRUE(events_.waitCount("term:exit:" + *term, 1)) << "no exit after close or loss";
      summary("terminal~", outcome, Clock::now() - start, ssh::kCommandBound + 30s);
      EXPECT_NE(outcome, "HUNG");
    }

    // The download: the whole bundle, or the copy's error.
    const auto downloadBound = app_->logsTiming.timeout + ssh::kCommandBound;
    const bool downloadEnded = download.wait_for(downloadBound - (Clock::now() - start)) == std::future_status::ready;
    std::string downloadOutcome = "HUNG";
    if (downloadEnded) {
      auto saved = download.get();
      if (saved) {
        downloadOutcome = fmt::format("saved, {} bytes", std::filesystem::file_size(*saved));
        EXPECT_GE(std::filesystem::file_size(*saved), kBundleBytes);
      } else {
        downloadOutcome = "failed: " + saved.error().message();
        EXPECT_TRUE(saved.error().message().starts_with("could not read the log bundle off the device: ") ||
                    saved.error().message().starts_with("gave up waiting for the device's logs: "))
            << saved.error().message();
      }
    }
    summary("download~", downloadOutcome, Clock::now() - start, downloadBound);
    EXPECT_TRUE(downloadEnded);
  }

  putLinksBack();
  // Nothing of the flows stays: the app's connections and sessions go with it.
  app_.reset();
  const Counts after = Counts::now();
  std::printf("degraded: leaks      threads %zu -> %zu, fds %zu -> %zu, namespaces %zu -> %zu, lan links %zu -> %zu\n",
              before.threads, after.threads, before.fds, after.fds, before.namespaces, after.namespaces, before.links,
              after.links);
  EXPECT_LE(after.threads, before.threads);
  EXPECT_LE(after.fds, before.fds);
  EXPECT_EQ(after.namespaces, before.namespaces);
  EXPECT_EQ(after.links, before.links);
}

}  // namespace
}  // namespace fixdesk::app
