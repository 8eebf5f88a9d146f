/*
 * Checks that a TaskGroup cancels and joins its threads, including ones spawned late, and that a
 * linked context follows its second parent.
 */
#include "base/task_group.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/signal.h"

namespace fixdesk::base {
namespace {

TEST(TaskGroup, DestructionCancelsAndJoinsItsTasks) {
  std::atomic<int> ended = 0;
  {
    TaskGroup group;
    for (int i = 0; i < 4; ++i) {
      group.spawn([&, ctx = group.context()] {
        ctx.wait();
        ++ended;
      });
    }
  }
  // Safe to expect the full count here: the group's destructor has joined the tasks at the end of
  // the block.
  EXPECT_EQ(ended.load(), 4);
}

TEST(TaskGroup, FinishedTasksAreJoinedWhenTheNextStarts) {
  TaskGroup group;
  for (int i = 0; i < 100; ++i) {
    Signal finished;
    group.spawn([&] { finished.fire(); });
    // fire() comes before the group marks the task finished, so the next spawn may still find it
    // running. The bound below therefore leaves some slack.
    waitAny({&finished});
  }
  // Each spawn joins what has finished: a long run does not pile up threads.
  EXPECT_LT(group.held(), 10u);
}

TEST(TaskGroup, ATaskMaySpawnAnotherWhileTheGroupIsDestroyed) {
  std::atomic<int> ended = 0;
  {
    TaskGroup group;
    group.spawn([&] {
      // The destructor may already be joining the outer task at this point; it must pick up the
      // inner one as well.
      group.spawn([&, ctx = group.context()] {
        ctx.wait();
        ++ended;
      });
      ++ended;
    });
  }
  EXPECT_EQ(ended.load(), 2);
}

TEST(LinkedContext, EndsWhenEitherParentEnds) {
  auto [a, cancelA] = withCancel(Context::background());
  auto [b, cancelB] = withCancel(Context::background());
  auto linked = linkContexts(a, b);
  EXPECT_FALSE(linked.ctx.done());
  cancelB();
  EXPECT_TRUE(linked.ctx.done());
}

}  // namespace
}  // namespace fixdesk::base
