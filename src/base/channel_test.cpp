/*
 * Drives Channel from real threads and short-lived contexts, covering hand-over at capacity 0,
 * bounded queues, closing and trySend. The jthreads join at the end of their scope, so a send or
 * recv that never wakes shows up as a hung test, not a failed expectation. Channels and signals
 * are declared before the threads that use them, so that they outlive them.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/signal.h"

namespace fixdesk::base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, HandOverWaitsForReceiver) {
  Channel<int> ch;
  Signal sent;
  std::jthread sender([&] {
    EXPECT_TRUE(ch.send(Context::background(), 7));
    sent.fire();
  });
  // A send that did not wait would fire the signal inside these 20 ms.
  auto [ctx, cancel] = withTimeout(Context::background(), 20ms);
  EXPECT_FALSE(sent.wait(ctx));  // nobody received yet
  EXPECT_EQ(ch.recv(), 7);
  sent.wait(Context::background());
}

TEST(Channel, HandOverSendGivesUpWhenContextEnds) {
  Channel<int> ch;
  auto [ctx, cancel] = withTimeout(Context::background(), 5ms);
  EXPECT_FALSE(ch.send(ctx, 1));
  // Without the close, recv with a background context would wait forever on the emptied queue.
  ch.close();
  EXPECT_EQ(ch.recv(), std::nullopt);  // the abandoned value is not delivered
}

TEST(Channel, BoundedSendBlocksWhenFull) {
  Channel<int> ch(2);
  EXPECT_TRUE(ch.send(Context::background(), 1));
  EXPECT_TRUE(ch.send(Context::background(), 2));
  auto [ctx, cancel] = withTimeout(Context::background(), 5ms);
  EXPECT_FALSE(ch.send(ctx, 3));
  EXPECT_EQ(ch.recv(), 1);
  EXPECT_TRUE(ch.send(Context::background(), 3));
}

TEST(Channel, CloseOnceThenDrain) {
  Channel<std::string> ch(4);
  ch.send(Context::background(), "a");
  ch.send(Context::background(), "b");
  EXPECT_TRUE(ch.close());
  EXPECT_FALSE(ch.close());
  EXPECT_FALSE(ch.send(Context::background(), "c"));
  EXPECT_EQ(ch.recv(), "a");
  EXPECT_EQ(ch.recv(), "b");
  EXPECT_EQ(ch.recv(), std::nullopt);
}

TEST(Channel, CloseReleasesBlockedSenderAndReceiver) {
  Channel<int> handOver, empty;
  // The closes below may run before or after these threads start waiting; both orders must end the
  // same way.
  std::jthread sender([&] { EXPECT_FALSE(handOver.send(Context::background(), 1)); });
  std::jthread receiver([&] { EXPECT_EQ(empty.recv(), std::nullopt); });
  handOver.close();
  empty.close();
}

TEST(Channel, RecvGivesUpWithContext) {
  Channel<int> ch;
  auto [ctx, cancel] = withCancel(Context::background());
  std::jthread canceller([&] { cancel(); });
  EXPECT_EQ(ch.recv(ctx), std::nullopt);
}

TEST(Channel, ManyProducersEveryValueOnce) {
  Channel<int> ch;
  constexpr int kProducers = 8, kEach = 200;
  std::vector<std::jthread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      // Producer 2 sends 400 to 599, so no two producers share a number and seen needs 1600 slots.
      for (int i = 0; i < kEach; ++i) ch.send(Context::background(), p * kEach + i);
    });
  }
  std::vector<int> seen(kProducers * kEach, 0);
  for (int n = 0; n < kProducers * kEach; ++n) ++seen[*ch.recv()];
  for (int count : seen) EXPECT_EQ(count, 1);
}

TEST(Channel, TrySendNeverWaitsAndReportsRoomMade) {
  int taken = 0;
  Channel<int> ch(1, [&] { ++taken; });
  int a = 1, b = 2;
  EXPECT_EQ(ch.trySend(a), Channel<int>::TrySend::sent);
  EXPECT_TRUE(ch.full());
  // A full channel leaves b unmoved, so the same variable can be sent later.
  EXPECT_EQ(ch.trySend(b), Channel<int>::TrySend::full);
  EXPECT_EQ(ch.recv(), 1);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(ch.trySend(b), Channel<int>::TrySend::sent);
  ch.close();
  EXPECT_EQ(ch.trySend(a), Channel<int>::TrySend::closed);
  EXPECT_EQ(ch.recv(), 2);
  EXPECT_EQ(ch.recv(), std::nullopt);
  // Reaching the end takes no value, so the count stays at 2.
  EXPECT_EQ(taken, 2);
}

}  // namespace
}  // namespace fixdesk::base
