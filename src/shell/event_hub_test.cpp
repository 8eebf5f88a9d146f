/*
 * Checks the hub through real queues and threads: what a first, second or late stream receives,
 * how slow readers hold publishers back, and what shutdown and a vanished page set off. Tests of
 * waiting start a second thread, let it block, and then act from the test thread. Limits are
 * either the defaults or small ones that make a single chunk fill a stream, and a stall limit of
 * 60s stands for a wait that must end for another reason.
 */
#include "shell/event_hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "shell/eventually_test_util.h"

namespace fixdesk::shell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Reads without waiting until a take comes back empty. Each batch is reported as delivered before
// the next take, so markers that the delivery adds to the queue are collected too.
std::vector<std::string> drainText(EventHub::Stream& s) {
  std::vector<std::string> seen;
  for (auto batch = s.take(0ms, 1 << 20); !batch.empty(); batch = s.take(0ms, 1 << 20)) {
    std::size_t bytes = 0;
    for (const auto& e : batch) {
      seen.push_back(e.name + " " + e.data);
      bytes += EventQueue::bytesOf(e);
    }
    s.delivered(bytes);
  }
  return seen;
}

const std::string kChunk(64 * 1024, 'x');

TEST(EventHub, HoldsEventsUntilTheFirstStreamOpens) {
  EventHub hub;
  hub.publish("scan:started", {});
  hub.publish("scan:done", {3});
  // The first stream takes over the queue with both held events. The second opens after op:done,
  // so it sees only the last publish.
  auto first = hub.open();
  hub.publish("op:done", {base::Json{{"key", "VF-1"}}});
  auto second = hub.open();
  hub.publish("scan:started", {});
  EXPECT_EQ(drainText(*first), (std::vector<std::string>{"scan:started []", "scan:done [3]", R"(op:done [{"key":"VF-1"}])",
                                                     "scan:started []"}));
  EXPECT_EQ(drainText(*second), (std::vector<std::string>{"scan:started []"}));
}

TEST(EventHub, ShutdownWakesAWaitingReader) {
  EventHub hub;
  auto stream = hub.open();
  // A reader that shutdown failed to wake would sit here for a minute; a closed queue returns an
  // empty batch at once.
  std::jthread reader([&] { EXPECT_TRUE(stream->take(60s, 1 << 20).empty()); });
  hub.shutdown();
  reader.join();
  EXPECT_TRUE(stream->closed());
  EXPECT_TRUE(hub.open()->closed());
}

TEST(EventHub, KeepsTextThatIsNotUtf8) {
  EventHub hub;
  auto stream = hub.open();
  hub.publish("logs:data:logs-1", {std::string("a\xff")});
  auto e = stream->take(0ms, 1 << 20);
  ASSERT_EQ(e.size(), 1u);
  // The lone byte 0xFF comes out as U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(e[0].data, "[\"a\xEF\xBF\xBD\"]");
}

// With the shipped limits: a stream nobody reads holds a bounded amount, then counts as gone.
TEST(EventHub, AStreamThatIsNotReadStaysBounded) {
  EventHub hub;
  auto stream = hub.open();
  // These events are not session output, so they never wait. At a little over 64 KiB each, they
  // pass the 32 MiB cap by about the 512th, well before the loop's end.
  for (int i = 0; i < 1000 && !stream->closed(); ++i) hub.publish("device:updated", {kChunk});
  EXPECT_TRUE(stream->closed());
}

// With the shipped limits: session output waits for a slow stream, and none of it is lost.
TEST(EventHub, SessionOutputWaitsForTheStream) {
  EventHub hub;
  auto stream = hub.open();
  constexpr int kChunks = 64;  // 4 MiB
  std::atomic<int> published = 0;
  std::jthread reader([&] {
    for (int i = 0; i < kChunks; ++i) {
      // The leading number lets the reading loop below prove that no chunk is missing or out of
      // order.
      hub.publish("term:data:term-1", {std::to_string(i) + kChunk});
      ++published;
    }
  });
  ASSERT_TRUE(eventually([&] { return stream->pending() >= EventLimits{}.room; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_LT(published, kChunks);
  // Room is checked before an event is added, so the count can overshoot by one event. The extra
  // 100 bytes cover the JSON brackets and quotes and the chunk's number.
  EXPECT_LE(stream->pending(), EventLimits{}.room + EventQueue::bytesOf(Event{"term:data:term-1", kChunk}) + 100);

  int next = 0;
  while (next < kChunks) {
    auto batch = stream->take(5s, 1 << 20);
    ASSERT_FALSE(batch.empty());
    std::size_t bytes = 0;
    for (const auto& e : batch) {
      EXPECT_TRUE(e.data.starts_with("[\"" + std::to_string(next) + "x")) << next;
      ++next;
      bytes += EventQueue::bytesOf(e);
    }
    stream->delivered(bytes);
  }
  EXPECT_FALSE(stream->closed());
}

TEST(EventHub, AStalledStreamFallsBehindAndTheOthersGoOn) {
  EventHub hub({.room = 256 * 1024, .hardCap = 32 << 20, .stallLimit = 200ms});
  // Opened first, so the hub pushes to it first and its wait also holds up the other stream.
  auto stalled = hub.open();
  auto reading = hub.open();
  constexpr int kChunks = 32;  // 2 MiB
  int seen = 0;
  std::atomic<bool> done = false;
  std::jthread listener([&] {
    while (!done || reading->pending() > 0) {
      auto batch = reading->take(10ms, 1 << 20);
      std::size_t bytes = 0;
      for (const auto& e : batch) bytes += EventQueue::bytesOf(e);
      seen += static_cast<int>(batch.size());
      reading->delivered(bytes);
    }
  });
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kChunks; ++i) hub.publish("term:data:term-1", {kChunk});
  hub.publish("term:exit:term-1", {});
  // Four chunks of 65620 bytes reach the room of 262144, so the fifth waits 200ms and the stream
  // falls behind. Later chunks are dropped at once; if all 28 from the fifth on waited, it would
  // take 5.6s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // Set only after the last publish, so the listener's final check of pending covers every event.
  done = true;
  listener.join();
  EXPECT_FALSE(stalled->closed());
  EXPECT_FALSE(reading->closed());
  EXPECT_EQ(seen, kChunks + 1);
  const auto marker = cutMarker("term:data:term-1");
  // The exit event outlives the dropped output. The marker follows it because it is queued only
  // when that event's delivery is reported.
  EXPECT_EQ(drainText(*stalled), (std::vector<std::string>{"term:exit:term-1 []", "term:data:term-1 " + marker.data}));
}

// A publisher waiting for room holds no lock of the hub: other events still go out meanwhile.
TEST(EventHub, OtherEventsGoOutWhileSessionOutputWaits) {
  EventHub hub({.room = 256 * 1024, .hardCap = 32 << 20, .stallLimit = 60s});
  auto stream = hub.open();
  constexpr int kChunks = 16;
  std::atomic<int> published = 0;
  std::jthread reader([&] {
    for (int i = 0; i < kChunks; ++i) {
      hub.publish("term:data:term-1", {kChunk});
      ++published;
    }
  });
  ASSERT_TRUE(eventually([&] { return stream->pending() >= 256 * 1024; }));
  std::this_thread::sleep_for(20ms);
  ASSERT_LT(published, kChunks);
  // This would block if the waiting publisher still held the hub's mutex.
  hub.publish("scan:started", {});

  std::vector<std::string> seen;
  while (published < kChunks || stream->pending() > 0) {
    auto more = drainText(*stream);
    seen.insert(seen.end(), more.begin(), more.end());
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(seen.size(), kChunks + 1u);
  EXPECT_EQ(std::ranges::count(seen, std::string("scan:started []")), 1);
}

TEST(EventHub, ShutdownWakesAWaitingPublisher) {
  EventHub hub({.room = 1024, .hardCap = 32 << 20, .stallLimit = 60s});
  auto stream = hub.open();
  // The first chunk enters although it is larger than the room, because the count is still zero;
  // the second then has to wait.
  hub.publish("term:data:term-1", {kChunk});
  std::jthread reader([&] { hub.publish("term:data:term-1", {kChunk}); });
  std::this_thread::sleep_for(20ms);
  hub.shutdown();
  reader.join();
  EXPECT_TRUE(stream->closed());
}

TEST(EventHub, APageThatComesLateGetsTheHeldEventsButOutputThatWaitedTooLong) {
  EventHub hub({.room = 1024, .hardCap = 32 << 20, .stallLimit = 50ms});
  hub.publish("term:data:term-1", {kChunk});
  hub.publish("term:data:term-1", {kChunk});  // waits, then the held output is dropped
  hub.publish("scan:started", {});
  // Draining scan:started counts as a delivery, which queues the marker for both lost chunks
  // behind it.
  EXPECT_EQ(drainText(*hub.open()),
            (std::vector<std::string>{"scan:started []", "term:data:term-1 " + cutMarker("term:data:term-1").data}));
}

// Sessions belong to the page: once no stream has been open for the grace, the page has gone (a reload
// comes back within it), and the hub says so once.
TEST(EventHub, SaysOnceWhenNoPageListenedForTheGrace) {
  EventHub hub;
  std::atomic<int> gone = 0;
  hub.whenPagesGone(300ms, [&] { ++gone; });
  auto first = hub.open();
  hub.release(first);
  auto reloaded = hub.open();
  // Longer than the 300ms grace, so a deadline that the reopening had failed to cancel would show
  // up as a call.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(gone, 0);
  hub.release(reloaded);
  EXPECT_TRUE(eventually([&] { return gone == 1; }));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(gone, 1);
  // Joins the watcher while gone still exists; gone is declared after the hub and so is destroyed
  // before it.
  hub.shutdown();
}

}  // namespace
}  // namespace fixdesk::shell
