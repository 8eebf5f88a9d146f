#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include <unistd.h>

#include "shell/child_test_util.h"
#include "shell/event_queue.h"

namespace fixdesk::window {
namespace {

using namespace std::chrono_literals;
using shell::testing::Child;

// The display the harness runs on: the one given, else an Xvfb of our own.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      display_ = d;
      return;
    }
    xvfb_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (auto number = xvfb_->line(10s)) display_ = ":" + *number;
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "no display and no Xvfb";
  }

  static std::unique_ptr<Child> harness(const std::string& mode, const std::string& arg = "") {
    return std::make_unique<Child>(std::vector<std::string>{WINDOW_HARNESS, mode, arg},
                                   std::vector<std::string>{"DISPLAY=" + display_, "GSETTINGS_BACKEND=memory",
                                                            "WEBKIT_DISABLE_DMABUF_RENDERER=1"});
  }

  static inline std::unique_ptr<Child> xvfb_;
  static inline std::string display_;
};

// Closing the window ends the program at once, after the shutdown hook, while a call never returns.
TEST_F(WindowTest, ClosingEndsTheProgramWhileACallBlocks) {
  auto h = harness("exit");
  ASSERT_EQ(h->lineStarting("blocked", 30s), "blocked");
  ASSERT_EQ(h->lineStarting("closing", 10s), "closing");
  EXPECT_EQ(h->exitWithin(2s), 0);
  EXPECT_NE(h->rest(1s).find("session closed\n"), std::string::npos);
}

// While the page is busy, session output waits for it instead of piling up; then all of it arrives.
TEST_F(WindowTest, SessionOutputWaitsForABusyPageAndArrivesInFull) {
  auto h = harness("flood");
  auto frozen = h->lineStarting("frozen_emitted=", 30s);
  ASSERT_TRUE(frozen);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*frozen, m, std::regex(R"(frozen_emitted=(\d+) room=(\d+))")));
  // Room, plus the one chunk that may be queued beyond it.
  EXPECT_LE(std::stoul(m[1]), std::stoul(m[2]) + 64 * 1024) << *frozen;
  auto received = h->lineStarting("received=", 40s);
  ASSERT_TRUE(received);
  ASSERT_TRUE(std::regex_search(*received, m, std::regex(R"(received=(\d+) total=(\d+))")));
  EXPECT_EQ(m[1], m[2]) << *received;
  EXPECT_EQ(h->exitWithin(5s), 0);
}

// A web process that dies leaves no blank window: the window says so, and its Reload brings the page back.
TEST_F(WindowTest, AWebProcessThatDiesIsReportedAndTheReloadBringsThePageBack) {
  auto h = harness("crash");
  ASSERT_EQ(h->lineStarting("killed=", 30s), "killed=1");
  auto stopped = h->lineStarting("stopped=", 30s);
  ASSERT_TRUE(stopped);
  EXPECT_NE(stopped->find("The page stopped"), std::string::npos) << *stopped;
  EXPECT_NE(stopped->find("web process crashed"), std::string::npos) << *stopped;
  EXPECT_EQ(h->lineStarting("reloaded", 30s), "reloaded");
  EXPECT_EQ(h->exitWithin(5s), 0);
}

// The view shows the program's own page only: a page sent elsewhere (or a file dropped on it) would
// be handed every bound operation.
TEST_F(WindowTest, TheViewStaysOnTheProgramsPage) {
  auto h = harness("leave");
  EXPECT_EQ(h->lineStarting("", 30s), "uri=app://fixdesk/");
  EXPECT_EQ(h->exitWithin(5s), 0);
}

// An appliance's refusal may quote any bytes: the page still gets it as a failure.
TEST_F(WindowTest, AFailureWhoseTextIsNotUtf8StillReachesThePageAsOne) {
  auto h = harness("fail");
  EXPECT_EQ(h->lineStarting("failed=", 30s), "failed=error device returned 500: \xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(h->exitWithin(5s), 0);
}

// SaveLog in the window asks through the native save dialog: what the user picks is written, a
// cancel writes nothing and is no error.
TEST_F(WindowTest, SaveLogWritesWhereTheNativeDialogSaysAndNothingOnCancel) {
  const auto dir = std::filesystem::temp_directory_path() / ("fixdesk-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto h = harness("save", dir.string());
  EXPECT_EQ(h->lineStarting("dialog title=", 30s), "dialog title=Save log name=device-log.txt");
  EXPECT_EQ(h->lineStarting("accepted=", 10s), "accepted=ok");
  EXPECT_EQ(h->lineStarting("dialog title=", 10s), "dialog title=Save log name=device-log.txt");
  EXPECT_EQ(h->lineStarting("cancelled=", 10s), "cancelled=ok");
  EXPECT_EQ(h->exitWithin(5s), 0);
  std::ifstream saved(dir / "chosen.log", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "first line\nsecond line \u00e9\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fixdesk::window
