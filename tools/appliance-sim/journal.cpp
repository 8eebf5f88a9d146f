/*
 * Keeps a bounded list of syslog-style lines and makes the periodic ones lazily: no thread writes
 * them, but each read, added event or real change of rate first calls catchUp, which appends what
 * has fallen due. A position counts the lines appended so far, so a reader can ask for what came
 * after it even when older lines have been dropped. Followers sleep on grown_ until the next due
 * line, an event, a new rate or the stop.
 */
#include "journal.h"

#include <array>
#include <ctime>

#include <fmt/core.h>

namespace fixdesk::sim {

using std::chrono::duration;
using std::chrono::duration_cast;

namespace {

// With 1000 backlog lines the oldest is stamped 50 minutes before the start and the newest 3
// seconds before it.
constexpr std::chrono::seconds kBacklogSpacing{3};

}  // namespace

std::pair<std::string, std::string> generatedLine(std::uint64_t i) {
  switch (i % 8) {
    case 0:
      return {"velorin-agent[812]", fmt::format("heartbeat {} ok", i)};
    case 1:
      return {"kernel", fmt::format("eth0: rx {} packets, 0 errors", 1000 + i * 37 % 9000)};
    case 2:
      return {"thermald[433]", fmt::format("board temperature {}.{} °C", 38 + i % 7, i % 10)};
    case 3:
      return {"systemd[1]", "Started velorin-metrics.service - Metrics upload."};
    case 4:
      return {"velorin-metrics[1290]", fmt::format("uploaded {} samples", 40 + i % 20)};
    case 5:
      return {"systemd[1]", "velorin-metrics.service: Deactivated successfully."};
    case 6:
      return {"cron[601]", "(root) CMD (/usr/lib/velorin/rotate-logs)"};
    default:
      return {"velorin-agent[812]", fmt::format("disk /data {}% used", 20 + i % 50)};
  }
}

Journal::Journal(std::string host, double linesPerSecond, base::TimePoint start, WallClock::time_point startWall)
    : host_(std::move(host)), start_(start), startWall_(startWall), rate_(linesPerSecond), rateSince_(start) {
  for (std::size_t i = 0; i < kBacklog; ++i) {
    const auto [unit, message] = generatedLine(generated_++);
    append(stamped(startWall - kBacklogSpacing * static_cast<int>(kBacklog - i), unit, message));
  }
}

std::string Journal::stamped(WallClock::time_point t, const std::string& unit, const std::string& message) const {
  const std::time_t secs = WallClock::to_time_t(t);
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  std::array<char, 32> when{};
  std::strftime(when.data(), when.size(), "%b %d %H:%M:%S", &tm);
  return fmt::format("{} {} {}: {}\n", when.data(), host_, unit, message);
}

void Journal::append(std::string line) {
  lines_.push_back(std::move(line));
  // Not lowered when old lines are dropped, so the oldest kept line starts at end_ -
  // lines_.size().
  ++end_;
  while (lines_.size() > kKept) lines_.pop_front();
}

base::TimePoint Journal::nextDue() const {
  if (rate_ <= 0) return base::TimePoint::max();
  // Counted from rateSince_ rather than from the previous line, so rounding does not add up. At 10
  // lines a second with 4 generated, the next is due 0.5 s after rateSince_.
  return rateSince_ + duration_cast<base::Duration>(duration<double>((generatedSince_ + 1) / rate_));
}

void Journal::catchUp(base::TimePoint now) {
  bool grew = false;
  if (rate_ > 0 && now > rateSince_) {
    // Lines that would fall out of what is kept at once are never written.
    const auto due = static_cast<std::uint64_t>(duration<double>(now - rateSince_).count() * rate_);
    // An hour at 1000 lines a second makes 3,600,000 due: 3,595,000 are skipped and the loop below
    // writes the rest. Both counters move together, so text and due times stay in step; end_ does
    // not count skipped lines.
    if (due > generatedSince_ + kKept) {
      const auto skipped = due - generatedSince_ - kKept;
      generated_ += skipped;
      generatedSince_ += skipped;
    }
  }
  for (auto due = nextDue(); due <= now; due = nextDue()) {
    const auto [unit, message] = generatedLine(generated_++);
    ++generatedSince_;
    // Stamped with the time the line was due, not the time of this call, so lines made late in one
    // go still look evenly spaced.
    append(stamped(startWall_ + duration_cast<WallClock::duration>(due - start_), unit, message));
    grew = true;
  }
  if (grew) grown_.notify_all();
}

void Journal::setRate(double linesPerSecond, base::TimePoint now) {
  std::lock_guard lock(mu_);
  // The stream sets the rate before every chunk. Restarting the count each time would put off a
  // line due in 1 s again every 250 ms, and it would never come.
  if (linesPerSecond == rate_) return;
  catchUp(now);
  rate_ = linesPerSecond;
  rateSince_ = now;
  generatedSince_ = 0;
  grown_.notify_all();  // followers wait for the old rate's next line
}

void Journal::add(const std::string& unit, const std::string& message) {
  std::lock_guard lock(mu_);
  catchUp(base::Clock::now());
  append(stamped(WallClock::now(), unit, message));
  grown_.notify_all();
}

std::vector<std::string> Journal::tail(long n, std::uint64_t& position, base::TimePoint now) {
  std::lock_guard lock(mu_);
  catchUp(now);
  const std::size_t count = n < 0 ? lines_.size() : std::min(lines_.size(), static_cast<std::size_t>(n));
  position = end_;
  return {lines_.end() - static_cast<std::ptrdiff_t>(count), lines_.end()};
}

std::vector<std::string> Journal::follow(std::uint64_t& position, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  const auto until = base::Clock::now() + wait;
  for (;;) {
    catchUp(base::Clock::now());
    // Tested before the deadline, so a line that falls due just as the wait ends is still
    // returned.
    if (end_ > position || stopping_) break;
    const auto wake = std::min(until, nextDue());
    if (base::Clock::now() >= until) break;
    grown_.wait_until(lock, wake);
  }
  // A follower that fell further behind than what is kept misses the oldest lines.
  const std::uint64_t first = end_ - lines_.size();
  // With end_ at 12000 and 5000 lines kept, a follower at 6000 moves to 7000. Without this the
  // range below would begin before the deque does.
  if (position < first) position = first;
  std::vector<std::string> out(lines_.end() - static_cast<std::ptrdiff_t>(end_ - position), lines_.end());
  position = end_;
  return out;
}

void Journal::stop() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  grown_.notify_all();
}

bool Journal::stopped() const {
  std::lock_guard lock(mu_);
  return stopping_;
}

}  // namespace fixdesk::sim
