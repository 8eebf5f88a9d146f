/*
 * Tests the App's terminal and log calls over fake live sessions, with no device or network. The
 * fixture replaces both openers, feed plays the device's output, and a recorder collects the
 * events the page would get. Events may arrive from another thread, so the tests wait for an event
 * before checking what followed from it. The tests cover naming, payload encoding, closing, errors
 * and concurrent writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "app/fakes_test_util.h"
#include "app/service_fakes_test_util.h"
#include "base/signal.h"
#include "base/text.h"

namespace fixdesk::app {
namespace {

using testing::FakeConn;
using testing::FakeLiveSession;
using testing::RecordingEmit;

struct Terminal : ::testing::Test {
  Terminal() {
    a = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
    a->emit = events.func();
    a->openShell = [this](const std::string& key) -> base::Result<std::shared_ptr<ssh::LiveSession>> {
      // Records which opener ran and for which key, so a test can tell a shell from a log stream.
      opened.push_back("shell " + key);
      return std::shared_ptr<ssh::LiveSession>(shell);
    };
    a->openLogs = [this](const std::string& key) -> base::Result<std::shared_ptr<ssh::LiveSession>> {
      opened.push_back("logs " + key);
      return std::shared_ptr<ssh::LiveSession>(journal);
    };
  }
  std::shared_ptr<FakeLiveSession> shell = std::make_shared<FakeLiveSession>();
  std::shared_ptr<FakeLiveSession> journal = std::make_shared<FakeLiveSession>();
  std::vector<std::string> opened;
  RecordingEmit events;
  // Members are destroyed in reverse order, so the App goes first, while the recorder and the fake
  // sessions its callbacks use still exist.
  std::unique_ptr<App> a;  // last
};

TEST_F(Terminal, SessionsAreNamedAndTheirEventsCarryTheOutput) {
  const auto term = a->OpenTerminal("SN1");
  const auto logs = a->StartLogs("SN1");
  ASSERT_TRUE(term && logs);
  EXPECT_EQ(*term, "term-1");
  // Both kinds of session draw on one counter, so the first log stream is number 2 here.
  EXPECT_EQ(*logs, "logs-2");
  EXPECT_EQ(opened, (std::vector<std::string>{"shell SN1", "logs SN1"}));

  shell->feed("$ ");
  journal->feed("boot\n");
  // Output is awaited before the sessions are closed, so the closing cannot race with its
  // delivery.
  ASSERT_TRUE(events.waitCount("term:data:term-1", 1));
  ASSERT_TRUE(events.waitCount("logs:data:logs-2", 1));
  a->CloseTerminal(*term);
  a->StopLogs(*logs);
  ASSERT_TRUE(events.waitCount("term:exit:term-1", 1));
  ASSERT_TRUE(events.waitCount("logs:exit:logs-2", 1));
  auto names = events.names();
  // Events of two separate sessions have no fixed order between them, so the names are sorted
  // before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"logs:data:logs-2", "logs:exit:logs-2", "term:data:term-1", "term:exit:term-1"}));
}

// A new page load closes every session while one is still being opened for the page before it.
TEST_F(Terminal, ASessionOpenedAcrossAShutdownIsClosed) {
  // The two signals force the order: the opener reports that it has started, then stays blocked
  // until the shutdown is over.
  base::Signal opening, shutDown;
  a->openShell = [&](const std::string&) -> base::Result<std::shared_ptr<ssh::LiveSession>> {
    opening.fire();
    (void)shutDown.wait(base::Context::background());
    return std::shared_ptr<ssh::LiveSession>(shell);
  };
  // Starts as an error, so the check below passes only if OpenTerminal really stored an id.
  base::Result<std::string> term = base::fail("not opened");
  std::jthread open([&] { term = a->OpenTerminal("SN1"); });
  ASSERT_TRUE(opening.wait(base::Context::background()));
  a->shutdown();
  shutDown.fire();
  // Joining makes the other thread's write to term visible before it is read here.
  open.join();
  // The open itself still succeeds; the session is closed right after, which the exit event and
  // the refused write show.
  ASSERT_TRUE(term);
  ASSERT_TRUE(events.waitCount("term:exit:" + *term, 1));
  EXPECT_FALSE(a->WriteTerminal(*term, base::base64Encode("x")));
}

TEST_F(Terminal, EventPayloads) {
  ASSERT_TRUE(a->OpenTerminal("SN1"));
  shell->feed("caf\xc3");
  // The lone first byte of a two-byte character goes out at once, because terminal chunks are not
  // held back for completion.
  EXPECT_EQ(events.waitFor("term:data:term-1"), base::base64Encode("caf\xc3"));
  ASSERT_TRUE(a->StartLogs("SN1"));
  journal->feed("line \xe2\x98");
  // The last two bytes wait in the stream and appear with the byte 95 in the next event.
  EXPECT_EQ(events.waitFor("logs:data:logs-2"), "line ");
  // Clears the earlier event, so the next wait cannot be met by it.
  events.clear();
  journal->feed("\x95 end");
  EXPECT_EQ(events.waitFor("logs:data:logs-2"), "\xe2\x98\x95 end");
  events.clear();
  // "x" is sent now while c3 is held; closing then flushes c3 as a second data event.
  journal->feed("x\xc3");
  ASSERT_TRUE(events.waitCount("logs:data:logs-2", 1));
  a->StopLogs("logs-2");
  ASSERT_TRUE(events.waitCount("logs:exit:logs-2", 1));
  // What a stream ended on still reaches the page, before the exit.
  const auto names = events.names();
  EXPECT_EQ(names, (std::vector<std::string>{"logs:data:logs-2", "logs:data:logs-2", "logs:exit:logs-2"}));
  EXPECT_TRUE(events.waitFor("logs:exit:logs-2").is_null());
}

TEST_F(Terminal, WriteResizeAndClose) {
  ASSERT_TRUE(a->OpenTerminal("SN1"));
  ASSERT_TRUE(a->WriteTerminal("term-1", base::base64Encode("exit\r")));
  EXPECT_EQ(shell->written, std::vector<std::string>{"exit\r"});
  // The first four characters are valid and the one at offset 4 is not. The size check below shows
  // that not even the valid part was written.
  EXPECT_EQ(a->WriteTerminal("term-1", "ZXhp!").error().message(), "illegal base64 data at input byte 4");
  EXPECT_EQ(shell->written.size(), 1u);
  ASSERT_TRUE(a->ResizeTerminal("term-1", 120, 40));
  EXPECT_EQ(shell->sizes, (std::vector<std::pair<int, int>>{{120, 40}}));
  // 2 to the power of 40 does not fit an int, so it is refused before the cast.
  EXPECT_FALSE(a->ResizeTerminal("term-1", 1LL << 40, 40));

  a->CloseTerminal("term-1");
  ASSERT_TRUE(events.waitCount("term:exit:term-1", 1));
  EXPECT_EQ(a->WriteTerminal("term-1", "YQ==").error().message(), "unknown session");
  EXPECT_EQ(a->ResizeTerminal("term-1", 80, 24).error().message(), "unknown session");
  a->CloseTerminal("term-1");  // ignored
  a->StopLogs("never-opened");
  // Closing an ended session again, or an id that never existed, must not produce another exit
  // event.
  EXPECT_EQ(events.count("term:exit:term-1"), 1u);
}

TEST_F(Terminal, OpenErrorsComeBackUnchanged) {
  // A new App keeps the openers that the fixture's App has replaced, so these errors come from the
  // real wiring.
  auto fresh = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
  fresh->emit = events.func();
  EXPECT_EQ(fresh->OpenTerminal("SN1").error().message(), "device is not connected");
  EXPECT_EQ(fresh->StartLogs("SN1").error().message(), "device is not connected");
  // A command connection that cannot carry live sessions.
  fresh->connections["SN1"] = std::make_shared<FakeConn>("A");
  EXPECT_EQ(fresh->OpenTerminal("SN1").error().message(), "connection does not support live sessions");
  EXPECT_EQ(fresh->StartLogs("SN1").error().message(), "connection does not support live sessions");
  // A failed open reports through its return value alone, with no event.
  EXPECT_TRUE(events.names().empty());
}

// The host may run every call on a thread of its own: keystrokes of one session still arrive in the
// order each caller sent them, and never two writes into the session at once.
TEST_F(Terminal, ConcurrentWritesKeepEachCallersOrder) {
  ASSERT_TRUE(a->OpenTerminal("SN1"));
  std::atomic<int> inside = 0;
  std::atomic<bool> overlapped = false;
  shell->onWrite = [&](const std::string&) {
    // A nonzero earlier count means another write is still inside the session.
    if (inside.fetch_add(1) != 0) overlapped = true;
    // Gives other threads a chance to enter, so that missing serialization would be more likely to
    // show.
    std::this_thread::yield();
    inside.fetch_sub(1);
  };
  constexpr int kCallers = 4, kWrites = 250;
  {
    // The threads join when this vector leaves the block, so the checks below run after all the
    // writes.
    std::vector<std::jthread> callers;
    for (int c = 0; c < kCallers; ++c) {
      callers.emplace_back([&, c] {
        for (int k = 0; k < kWrites; ++k) {
          // Caller 2's write number 7 is sent as "c7;", which names both its sender and its place
          // in that sender's order.
          auto r = a->WriteTerminal("term-1", base::base64Encode(fmt::format("{}{};", static_cast<char>('a' + c), k)));
          EXPECT_TRUE(r);
        }
      });
    }
  }
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(shell->written.size(), static_cast<std::size_t>(kCallers * kWrites));
  std::vector<int> next(kCallers, 0);
  for (const auto& w : shell->written) {
    const int c = w[0] - 'a';
    // stoi stops at the semicolon, so "c7;" gives 7. Callers may interleave freely, but each one's
    // numbers must rise by one from 0.
    ASSERT_EQ(std::stoi(w.substr(1)), next[c]) << w;
    ++next[c];
  }
}

}  // namespace
}  // namespace fixdesk::app
