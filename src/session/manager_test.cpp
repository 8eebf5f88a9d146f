/*
 * Checks the manager's numbering, routing and end of session without a network. FakeSession
 * records what is written and resized and lets the test feed its output; Seen turns the two
 * callbacks into one ordered list of events. The manager's reader fills that list on its own
 * thread, so a test waits for the exited signal before it reads the list under the mutex.
 */
#include "session/manager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "base/signal.h"

namespace fixdesk::session {
namespace {

using namespace std::chrono_literals;

// A live session whose output the test feeds; Close ends its output.
class FakeSession final : public ssh::LiveSession {
 public:
  // Closing the channel is what ends the reader's loop, once it has taken the chunks still queued.
  base::Result<void> Close() override {
    out_.close();
    return {};
  }
  base::Channel<std::string>& Output() override { return out_; }
  base::Result<void> Resize(int columns, int rows) override {
    resized_ = std::to_string(columns) + "x" + std::to_string(rows);
    return {};
  }
  base::Result<void> Write(const std::string& bytes) override {
    written_ += bytes;
    return {};
  }
  void emit(std::string chunk) { out_.send(base::Context::background(), std::move(chunk)); }

  // Touched on the test's own thread, as Write and Resize call straight through, hence no lock.
  std::string resized_, written_;

 private:
  // Room for 64 chunks lets the test queue output without waiting for the reader.
  base::Channel<std::string> out_{64};
};

// What one session's callbacks saw, in order.
struct Seen {
  std::mutex mu;
  std::vector<std::string> events;  // guarded by mu
  base::Signal exited;
  DataCallback data() {
    return [this](const std::string& id, const std::string& chunk) {
      std::lock_guard lock(mu);
      events.push_back(id + " data " + chunk);
    };
  }
  ExitCallback exit() {
    return [this](const std::string& id) {
      {
        std::lock_guard lock(mu);
        events.push_back(id + " exit");
      }
      // Fired after the event is recorded and the lock released, so a woken waiter finds the list
      // complete.
      exited.fire();
    };
  }
};

TEST(Manager, IdentifiersCountOverAllPrefixes) {
  Manager m;
  auto a = std::make_shared<FakeSession>();
  auto b = std::make_shared<FakeSession>();
  // Empty callbacks are allowed: the reader still drains the output. Both sessions are left open
  // here, and the manager's destructor closes them.
  EXPECT_EQ(m.Open("term", a, nullptr, nullptr), "term-1");
  EXPECT_EQ(m.Open("logs", b, nullptr, nullptr), "logs-2");
}

TEST(Manager, RoutesByIdentifierAndForgetsAfterExit) {
  Manager m;
  auto s = std::make_shared<FakeSession>();
  Seen seen;
  const auto id = m.Open("term", s, seen.data(), seen.exit());
  EXPECT_TRUE(m.Write(id, "ls\r"));
  EXPECT_TRUE(m.Resize(id, 100, 30));
  EXPECT_EQ(s->written_, "ls\r");
  EXPECT_EQ(s->resized_, "100x30");

  m.Close("never-issued-7");  // nothing happens
  // Output still queued when the session closes reaches the data callback before the exit.
  s->emit("a");
  s->emit("b");
  m.Close(id);
  // The wait is bounded at 10 s, so a missing exit callback fails the test instead of hanging it.
  ASSERT_TRUE(seen.exited.wait(base::withTimeout(base::Context::background(), 10s).first));
  {
    std::lock_guard lock(seen.mu);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"term-1 data a", "term-1 data b", "term-1 exit"}));
  }
  EXPECT_EQ(m.Write(id, "x").error().message(), "unknown session");
  EXPECT_EQ(m.Resize(id, 1, 1).error().message(), "unknown session");
}

}  // namespace
}  // namespace fixdesk::session
