#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "recovery.h"

namespace fixdesk::sim {

// The appliance's system journal: a backlog from before the simulator started, lines that keep
// coming at a settable rate, and the simulator's own events. Only the newest lines are kept.
class Journal {
 public:
  static constexpr std::size_t kKept = 5000;
  static constexpr std::size_t kBacklog = 1000;

  Journal(std::string host, double linesPerSecond, base::TimePoint start = base::Clock::now(),
          WallClock::time_point startWall = WallClock::now());

  // Lines already due at the old rate are kept; from now on they come at this one.
  void setRate(double linesPerSecond, base::TimePoint now = base::Clock::now());
  void add(const std::string& unit, const std::string& message);

  // The last n lines (all when n is negative), each ending in a newline, and the position after them.
  std::vector<std::string> tail(long n, std::uint64_t& position, base::TimePoint now = base::Clock::now());
  // The lines after position, waiting up to `wait` for the first; moves position past them.
  std::vector<std::string> follow(std::uint64_t& position, std::chrono::milliseconds wait);
  // Wakes and ends every follower.
  void stop();
  bool stopped() const;

 private:
  void catchUp(base::TimePoint now);  // mu_ held
  void append(std::string line);      // mu_ held
  std::string stamped(WallClock::time_point t, const std::string& unit, const std::string& message) const;
  base::TimePoint nextDue() const;  // mu_ held

  const std::string host_;
  const base::TimePoint start_;
  const WallClock::time_point startWall_;
  mutable std::mutex mu_;
  std::condition_variable grown_;
  std::deque<std::string> lines_;     // guarded by mu_
  std::uint64_t end_ = 0;             // guarded by mu_: position after the newest line
  double rate_;                       // guarded by mu_
  base::TimePoint rateSince_;         // guarded by mu_
  std::uint64_t generatedSince_ = 0;  // guarded by mu_: lines generated at this rate
  std::uint64_t generated_ = 0;       // guarded by mu_: all generated lines, for their text
  bool stopping_ = false;             // guarded by mu_
};

// The text of generated line i (without time stamp and host): unit and message.
std::pair<std::string, std::string> generatedLine(std::uint64_t i);

}  // namespace fixdesk::sim
