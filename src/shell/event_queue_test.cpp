/*
 * Checks the queue's flow control on its own, with limits given as multiples of one output event
 * so that each threshold can be counted in events. Waiting pushes run on a second thread while the
 * test thread takes, delivers or closes. Short sleeps give a push that should be blocked the time
 * to go through wrongly.
 */
#include "shell/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/eventually_test_util.h"

namespace fixdesk::shell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Every event has the same size, 16 bytes of name, 204 of data and 64 of overhead, 284 in all. The
// letter changes with i, so a wrong order shows up.
Event output(int i) {
  return Event{"term:data:term-1", "[\"" + std::string(200, static_cast<char>('a' + i % 26)) + "\"]"};
}

const std::size_t kOutputBytes = EventQueue::bytesOf(output(0));

// Takes and delivers everything there is, as a listener does.
std::vector<Event> drain(EventQueue& q, std::chrono::milliseconds wait = 0ms) {
  std::vector<Event> all;
  for (auto batch = q.take(wait, 1024); !batch.empty(); batch = q.take(wait, 1024)) {
    std::size_t bytes = 0;
    for (auto& e : batch) {
      bytes += EventQueue::bytesOf(e);
      all.push_back(std::move(e));
    }
    // Reported before the next take, so a marker queued by this delivery is returned by the same
    // drain.
    q.delivered(bytes);
  }
  return all;
}

TEST(EventQueue, SessionOutputWaitsForRoomAndNothingIsLost) {
  EventQueue q({.room = 10 * kOutputBytes, .hardCap = 1000 * kOutputBytes, .stallLimit = 60s});
  std::atomic<int> pushed = 0;
  std::jthread reader([&] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(q.push(output(i), true));
      ++pushed;
    }
  });
  // The tenth push finds nine events counted and enters; the eleventh finds ten, which is the
  // room, and waits.
  ASSERT_TRUE(eventually([&] { return pushed == 10; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pushed, 10);
  EXPECT_EQ(q.pending(), 10 * kOutputBytes);

  std::vector<Event> got;
  while (got.size() < 100) {
    auto more = drain(q, 1s);
    ASSERT_FALSE(more.empty());
    got.insert(got.end(), more.begin(), more.end());
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i].data, output(i).data) << i;
  EXPECT_FALSE(q.closed());
}

TEST(EventQueue, TakenEventsHoldTheirRoomUntilDelivered) {
  EventQueue q({.room = 2 * kOutputBytes, .hardCap = 100 * kOutputBytes, .stallLimit = 60s});
  ASSERT_TRUE(q.push(output(0), true));
  ASSERT_TRUE(q.push(output(1), true));
  auto inFlight = q.take(0ms, 1 << 20);
  ASSERT_EQ(inFlight.size(), 2u);
  std::atomic<bool> third = false;
  std::jthread reader([&] { third = q.push(output(2), true); });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(third);
  // Taking emptied the queue but left two events counted. Delivering one brings the count to one,
  // below the room of two, and the third push goes on.
  q.delivered(kOutputBytes);
  EXPECT_TRUE(eventually([&] { return third.load(); }));
}

TEST(EventQueue, OtherEventsAndTheMainThreadNeverWait) {
  EventQueue q({.room = kOutputBytes, .hardCap = 100 * kOutputBytes, .stallLimit = 60s});
  ASSERT_TRUE(q.push(output(0), true));
  EXPECT_TRUE(q.push(Event{"scan:started", "[]"}, true));
  EXPECT_TRUE(q.push(Event{"term:exit:term-1", "[]"}, true));
  // With mayWait false even session output enters a full queue, as only the hard cap limits it.
  EXPECT_TRUE(q.push(output(1), false));
  auto names = drain(q);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1].name, "scan:started");
  EXPECT_EQ(names[2].name, "term:exit:term-1");
}

// A listener that stalls loses session output, never the other events (an operation's end); once it
// delivers again, the cut is marked in the session's stream and output flows again.
TEST(EventQueue, AStalledListenerFallsBehindKeepsOtherEventsAndMarksTheCut) {
  EventQueue q({.room = kOutputBytes, .hardCap = 100 * kOutputBytes, .stallLimit = 100ms});
  ASSERT_TRUE(q.push(output(0), true));
  auto start = std::chrono::steady_clock::now();
  // The first event fills the room, so this push waits out the 100ms. Then the queue falls behind,
  // the first event is dropped and this one is refused.
  EXPECT_FALSE(q.push(output(1), true));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_FALSE(q.closed());
  EXPECT_FALSE(q.push(output(2), true));  // dropped at once, no second wait
  EXPECT_TRUE(q.push(Event{"op:done", "[{}]"}, true));
  // Delivering op:done brings the count to zero, which ends the falling behind and queues the
  // marker that the next take returns.
  auto seen = drain(q);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "op:done");
  EXPECT_EQ(seen[1].name, "term:data:term-1");
  EXPECT_EQ(seen[1].data, cutMarker("term:data:term-1").data);
  EXPECT_EQ(seen[1].data, "[\"DQpbb3V0cHV0IHNraXBwZWQ6IHRoZSBwYWdlIGZlbGwgYmVoaW5kXQ0K\"]");
  // Output is accepted again once the marker has been queued.
  ASSERT_TRUE(q.push(output(3), true));
  EXPECT_EQ(drain(q).size(), 1u);
  EXPECT_EQ(cutMarker("logs:data:logs-1").data, "[\"[lines skipped: the page fell behind]\\n\"]");
}

TEST(EventQueue, AListenerThatDeliversIsNotGivenUp) {
  EventQueue q({.room = kOutputBytes, .hardCap = 100 * kOutputBytes, .stallLimit = 150ms});
  std::atomic<bool> done = false;
  std::jthread listener([&] {
    while (!done) {
      std::this_thread::sleep_for(50ms);  // slow, but never stalled for the whole limit
      drain(q);
    }
  });
  // Each push after the first waits for a delivery about 50ms away. The ten together outlast the
  // 150ms limit, but every delivery restarts it, so none is dropped.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(q.push(output(i), true)) << i;  // about half a second
  // The listener loops until this is set, and its thread is joined at the end of the scope.
  done = true;
}

TEST(EventQueue, OtherEventsPastTheHardCapMeanTheListenerIsGone) {
  EventQueue q({.room = kOutputBytes, .hardCap = 50 * kOutputBytes, .stallLimit = 60s});
  int accepted = 0;
  while (accepted < 1000 && q.push(Event{"device:updated", std::string(200, 'x')}, true)) ++accepted;
  // Each event counts 14 + 200 + 64 = 278 bytes against a cap of 50 * 284 = 14200. So 51 fit with
  // 14178 bytes, and the next one closes the queue.
  EXPECT_GT(accepted, 40);
  EXPECT_LT(accepted, 60);
  EXPECT_TRUE(q.closed());
}

TEST(EventQueue, CloseWakesAWaiter) {
  EventQueue q({.room = kOutputBytes, .hardCap = 100 * kOutputBytes, .stallLimit = 60s});
  ASSERT_TRUE(q.push(output(0), true));
  std::jthread reader([&] { EXPECT_FALSE(q.push(output(1), true)); });
  std::this_thread::sleep_for(20ms);
  // Only this can end the wait early, as the stall limit is a minute; the woken push returns
  // false.
  q.close();
}

TEST(EventQueue, TakesAtMostTheGivenBytesButAlwaysOneEvent) {
  EventQueue q;
  for (int i = 0; i < 5; ++i) q.push(output(i), true);
  // A limit of one byte still yields an event. The next take shows that a batch may match its
  // limit exactly, and the last gets the remaining two.
  EXPECT_EQ(q.take(0ms, 1).size(), 1u);
  EXPECT_EQ(q.take(0ms, 2 * kOutputBytes).size(), 2u);
  EXPECT_EQ(q.take(0ms, 1 << 20).size(), 2u);
  // All five were taken but none was reported as delivered, so all still count.
  EXPECT_EQ(q.pending(), 5 * kOutputBytes);
}

TEST(EventQueue, KnowsSessionOutput) {
  EXPECT_TRUE(isSessionData("term:data:term-3"));
  EXPECT_TRUE(isSessionData("logs:data:logs-4"));
  // The end of a session is not output, so it neither waits nor gets dropped with it.
  EXPECT_FALSE(isSessionData("term:exit:term-3"));
  EXPECT_FALSE(isSessionData("scan:device-found"));
}

}  // namespace
}  // namespace fixdesk::shell
