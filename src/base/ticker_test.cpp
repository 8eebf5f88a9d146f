/*
 * Runs the ticker on the real clock: the first tick, missed ticks merged into one, and a cancelled
 * wait.
 */
#include "base/ticker.h"

#include <gtest/gtest.h>

#include <thread>

namespace fixdesk::base {
namespace {

using namespace std::chrono_literals;

TEST(Ticker, FirstTickOnePeriodAfterStart) {
  auto start = Clock::now();
  Ticker ticker(20ms);
  EXPECT_FALSE(ticker.take());
  ASSERT_TRUE(ticker.wait(Context::background()));
  // Only a lower bound is checked, since a busy machine may wake late.
  EXPECT_GE(Clock::now() - start, 20ms);
}

TEST(Ticker, AtMostOneTickPending) {
  Ticker ticker(1ms);
  std::this_thread::sleep_for(10ms);  // let several periods pass unobserved
  EXPECT_TRUE(ticker.take());
  EXPECT_FALSE(ticker.take());
}

TEST(Ticker, WaitEndsWithContext) {
  // With an hour to the first tick, only the context can end the wait.
  Ticker ticker(1h);
  auto [ctx, cancel] = withCancel(Context::background());
  cancel();
  EXPECT_FALSE(ticker.wait(ctx));
}

}  // namespace
}  // namespace fixdesk::base
