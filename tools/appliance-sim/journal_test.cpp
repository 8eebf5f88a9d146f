/*
 * Checks the journal mostly with times passed in, so an hour of lines needs no waiting; only the
 * follower test runs on the real clock.
 */
#include "journal.h"

#include <gtest/gtest.h>

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;

TEST(Journal, TailGivesTheLastLinesOfABacklogThatGrowsAtItsRate) {
  const auto start = base::Clock::now();
  Journal journal("velorin", 10, start);
  std::uint64_t position = 0;
  // Read at the start time itself, when no generated line is due yet, so the position is exactly
  // the backlog.
  auto lines = journal.tail(200, position, start);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(position, Journal::kBacklog);
  EXPECT_NE(lines.back().find(" velorin "), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().back(), '\n');
  EXPECT_EQ(journal.tail(-1, position, start).size(), Journal::kBacklog);

  // Ten lines a second: half a second later five more.
  journal.tail(0, position, start + 500ms);
  // The fifth line is due at exactly 500 ms and counts, because catchUp includes lines due at the
  // given time.
  EXPECT_EQ(position, Journal::kBacklog + 5);
  // At rate 0 nothing more comes.
  journal.setRate(0, start + 500ms);
  journal.tail(0, position, start + 1h);
  EXPECT_EQ(position, Journal::kBacklog + 5);
}

TEST(Journal, KeepsOnlyTheNewestLinesHoweverManyAreDue) {
  const auto start = base::Clock::now();
  Journal journal("velorin", 1000, start);
  std::uint64_t position = 0;
  EXPECT_EQ(journal.tail(-1, position, start + 1h).size(), Journal::kKept);
}

TEST(Journal, FollowersGetEventsAndNewLinesAndEndWhenItStops) {
  // At rate 0 the added event is the only line that can arrive, which makes the exact count below
  // possible.
  Journal journal("velorin", 0);
  std::uint64_t position = 0;
  journal.tail(3, position);
  journal.add("velorin-agent[812]", "recovery started");
  auto lines = journal.follow(position, 1s);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("velorin-agent[812]: recovery started\n"), std::string::npos);
  EXPECT_TRUE(journal.follow(position, 10ms).empty());

  // The first line is due 5 ms after this, far inside the 2 s wait.
  journal.setRate(200);
  EXPECT_FALSE(journal.follow(position, 2s).empty());

  journal.setRate(0);
  // The stop may come before or during the follow; the flag stays set, so either order ends it
  // early.
  std::thread stopper([&] { journal.stop(); });
  journal.follow(position, 5s);
  stopper.join();
  EXPECT_TRUE(journal.stopped());
}

TEST(Journal, GeneratedLinesIncludeUtf8) {
  bool nonAscii = false;
  for (std::uint64_t i = 0; i < 8; ++i)
    for (unsigned char c : generatedLine(i).second) nonAscii |= c >= 0x80;
  EXPECT_TRUE(nonAscii);
}

}  // namespace
}  // namespace fixdesk::sim
