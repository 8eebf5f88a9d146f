/*
 * Checks that wrapped errors build their text from the inside out, are recognised by identity and
 * not by wording, and travel through Result.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace fixdesk::base {
namespace {

const Error ErrSentinel("device unreachable");

TEST(Error, WrapPutsInnerTextInPlaceAndKeepsIdentity) {
  Error once = Error::wrap("reading status: %w", ErrSentinel);
  Error twice = Error::wrap("poll failed (%w)", once);
  EXPECT_EQ(twice.message(), "poll failed (reading status: device unreachable)");
  EXPECT_TRUE(errorIs(twice, ErrSentinel));
  // The middle wrapper is found too, since the search stops at each link of the chain.
  EXPECT_TRUE(errorIs(twice, once));
}

TEST(Error, SameTextIsNotTheSentinel) {
  Error lookalike("device unreachable");
  EXPECT_FALSE(errorIs(lookalike, ErrSentinel));
  EXPECT_FALSE(errorIs(Error::wrap("x: %w", lookalike), ErrSentinel));
  // A copy shares the node, which a second Error built from equal text does not.
  Error copy = ErrSentinel;
  EXPECT_TRUE(errorIs(copy, ErrSentinel));
}

TEST(Error, ResultCarriesValueOrError) {
  auto half = [](int n) -> Result<int> {
    if (n % 2 != 0) return fail(errorf("odd number {}", n));
    return n / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  EXPECT_EQ(half(3).error().message(), "odd number 3");
}

}  // namespace
}  // namespace fixdesk::base
