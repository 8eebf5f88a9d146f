/*
 * Checks contexts, waitAny and Signal together: cancellation flowing down a chain, deadlines being
 * inherited, and waiters waking by a callback or by the clock. Timeouts meant to expire are at
 * most 10 ms long, while those of 1 s or 1 h stand for limits the test does not reach.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/signal.h"

namespace fixdesk::base {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  auto ctx = Context::background();
  EXPECT_FALSE(ctx.done());
  EXPECT_EQ(ctx.err(), std::nullopt);
  EXPECT_EQ(ctx.deadline(), std::nullopt);
}

TEST(Context, CancelReachesChildrenNotParents) {
  auto [parent, cancelParent] = withCancel(Context::background());
  auto [child, cancelChild] = withCancel(parent);
  // The hour is too far off to matter, so only the cancel passed down from child can end this one.
  auto [grandchild, cancelGrandchild] = withTimeout(child, 1h);
  cancelChild();
  EXPECT_FALSE(parent.done());
  ASSERT_TRUE(grandchild.done());
  EXPECT_TRUE(errorIs(*grandchild.err(), ErrCanceled));
  EXPECT_EQ(grandchild.err()->message(), "context canceled");
  cancelParent();
  cancelParent();  // a second cancel changes nothing
  EXPECT_TRUE(parent.done());
}

TEST(Context, DeadlineExceeded) {
  auto [ctx, cancel] = withTimeout(Context::background(), 5ms);
  // Nothing has cancelled this context; the wait ends by the clock alone.
  ctx.wait();
  EXPECT_EQ(ctx.err()->message(), "context deadline exceeded");
  cancel();  // the deadline came first and stays the reason
  EXPECT_TRUE(errorIs(*ctx.err(), ErrDeadlineExceeded));
}

TEST(Context, ChildInheritsEarlierDeadline) {
  auto [parent, c1] = withTimeout(Context::background(), 1s);
  auto [later, c2] = withTimeout(parent, 1h);
  auto [earlier, c3] = withTimeout(parent, 1ms);
  EXPECT_EQ(later.deadline(), parent.deadline());
  EXPECT_LT(*earlier.deadline(), *parent.deadline());
}

TEST(Context, ParentDeadlineCancelsWaitingChild) {
  auto [parent, c1] = withTimeout(Context::background(), 10ms);
  auto [child, c2] = withCancel(parent);
  // The child was given no timeout and neither cancel function is called, so it ends through the
  // deadline copied from its parent.
  child.wait();
  EXPECT_TRUE(errorIs(*child.err(), ErrDeadlineExceeded));
}

TEST(Context, CancelWakesWaiterInAnotherThread) {
  auto [ctx, cancel] = withCancel(Context::background());
  std::jthread waiter([ctx = ctx] { ctx.wait(); });
  cancel();
  waiter.join();
  EXPECT_TRUE(ctx.done());
}

TEST(Context, WaitForTimesOutWhileAlive) {
  auto [ctx, cancel] = withCancel(Context::background());
  EXPECT_FALSE(ctx.waitFor(2ms));
}

TEST(Context, OnCancelRunsOnceAndNotAfterUnsubscribe) {
  auto [ctx, cancel] = withCancel(Context::background());
  int kept = 0, dropped = 0;
  auto keep = ctx.onCancel([&] { ++kept; });
  ctx.onCancel([&] { ++dropped; });  // subscription dropped at once
  cancel();
  cancel();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  int late = 0;
  // The context has already ended, so the callback runs inside onCancel itself.
  auto after = ctx.onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(WaitAny, FirstReadySourceWins) {
  auto [ctx, cancel] = withCancel(Context::background());
  Signal first, second;
  second.fire();
  EXPECT_EQ(waitAny({&ctx, &first, &second}), 2u);
  std::jthread firer([&] { first.fire(); });
  // The answer is the position in the list, and it is 1 whether the signal fires before or during
  // the wait.
  EXPECT_EQ(waitAny({&ctx, &first}), 1u);
}

TEST(WaitAny, DeadlineWithNothingReady) {
  Signal never;
  EXPECT_EQ(waitAny({&never}, Clock::now() + 2ms), std::nullopt);
}

TEST(Signal, FiresOnceAndWaitGivesUpWithContext) {
  Signal s;
  auto [ctx, cancel] = withTimeout(Context::background(), 2ms);
  EXPECT_FALSE(s.wait(ctx));
  // The wait that gave up leaves the signal unfired, so this fire still counts as the first.
  EXPECT_TRUE(s.fire());
  EXPECT_FALSE(s.fire());
  EXPECT_TRUE(s.wait(Context::background()));
}

TEST(Signal, WaiterMayDestroyItAsSoonAsItSeesTheFire) {
  // Repeated because the overlap of the reset with fire() depends on thread timing, and one round
  // may miss it.
  for (int i = 0; i < 200; ++i) {
    auto s = std::make_unique<Signal>();
    std::jthread firer([signal = s.get()] { signal->fire(); });
    s->wait(Context::background());
    s.reset();  // the firing thread may still be inside fire()
  }
}

}  // namespace
}  // namespace fixdesk::base
