/*
 * Exercises the worker threads with real timing: blocked calls must not hold up others, a parked
 * thread is used again, and the destructor waits for a running call.
 */
#include "window/call_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace fixdesk::window {
namespace {

using namespace std::chrono_literals;

TEST(CallWorkers, RunsEveryCallAtOnceWhileOthersBlock) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running = 0;
  {
    CallWorkers workers;
    for (int i = 0; i < 10; ++i) {
      workers.run([&] {
        ++running;
        released.wait();
      });
    }
    for (int i = 0; i < 1000 && running < 10; ++i) std::this_thread::sleep_for(5ms);
    // EXPECT rather than ASSERT: after a failure the release below must still happen, or the
    // destructor would wait forever on the blocked calls.
    EXPECT_EQ(running, 10);
    release.set_value();
  }
}

TEST(CallWorkers, ReusesAParkedThread) {
  CallWorkers workers;
  std::promise<std::thread::id> first, second;
  workers.run([&] { first.set_value(std::this_thread::get_id()); });
  auto firstId = first.get_future().get();
  std::this_thread::sleep_for(20ms);  // the thread is parked by now
  workers.run([&] { second.set_value(std::this_thread::get_id()); });
  EXPECT_EQ(second.get_future().get(), firstId);
}

TEST(CallWorkers, DestructionWaitsForTheCallsStillRunning) {
  std::atomic<bool> finished = false;
  {
    CallWorkers workers;
    std::promise<void> started;
    workers.run([&] {
      started.set_value();
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
    // Without this wait, destruction could set stopping_ before a thread took the call, and serve
    // would return without running it.
    started.get_future().wait();
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace fixdesk::window
