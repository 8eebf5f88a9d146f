/*
 * Works out how far a recovery has come purely from its start, its step time and the time asked
 * about. Nothing is stored or advanced between calls: progressAt derives the state, and
 * recoveryDocument turns it into the status JSON.
 */
#include "recovery.h"

#include <algorithm>
#include <ctime>

#include <fmt/core.h>

namespace fixdesk::sim {

using nlohmann::json;
using std::chrono::milliseconds;

namespace {

// A name not among the steps gives steps.size(), which progressAt treats as no failure.
std::size_t failIndex(const RecoveryRun& run) {
  return static_cast<std::size_t>(std::find(run.steps.begin(), run.steps.end(), run.failStep) - run.steps.begin());
}

}  // namespace

base::TimePoint stepsEnd(const RecoveryRun& run) {
  return run.started + milliseconds(run.stepMs * static_cast<std::int64_t>(run.steps.size()));
}

RecoveryProgress progressAt(const RecoveryRun& run, base::TimePoint now) {
  const auto n = run.steps.size();
  std::size_t elapsed = n;
  // With a step time of 0 all steps count as done at once, which also avoids dividing by zero. A
  // time before the start is held at 0.
  if (run.stepMs > 0 && now < stepsEnd(run))
    elapsed = static_cast<std::size_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<milliseconds>(now - run.started).count() / run.stepMs));
  RecoveryProgress p;
  const auto fail = run.failStep.empty() ? n : failIndex(run);
  // A step fails when its own time is up: with 100 ms steps and the second failing, the failure
  // shows from 200 ms, with one step completed.
  if (fail < n && elapsed > fail) {
    p.completed = fail;
    p.failed = true;
    return p;
  }
  p.completed = std::min(elapsed, n);
  p.stepsDone = p.completed == n;
  p.inProgress = !p.stepsDone || (run.factoryReset && !run.returnedWall);
  return p;
}

json recoveryDocument(const RecoveryRun& run, base::TimePoint now) {
  const auto p = progressAt(run, now);
  json steps = json::array();
  for (std::size_t i = 0; i < run.steps.size(); ++i) {
    const bool failedHere = p.failed && i == p.completed;
    steps.push_back(
        {{"name", run.steps[i]}, {"completed", i < p.completed}, {"error", failedHere ? "simulated failure" : ""}});
  }
  json doc = {{"factory_reset", run.factoryReset},
              {"branch", run.branch},
              {"in_progress", p.inProgress},
              {"steps", steps},
              {"error", p.failed ? "step " + run.steps[p.completed] + " failed: simulated failure" : ""},
              {"started_at", rfc3339(run.startedWall)},
              {"finished_at", nullptr}};
  // A failure ends at its failing step's end, here 100 * (1 + 1) = 200 ms after the start,
  // whenever the document is asked for.
  if (p.failed)
    doc["finished_at"] =
        rfc3339(run.startedWall + milliseconds(run.stepMs * static_cast<std::int64_t>(p.completed + 1)));
  else if (run.returnedWall)
    doc["finished_at"] = rfc3339(*run.returnedWall);
  else if (!p.inProgress)
    doc["finished_at"] =
        rfc3339(run.startedWall + std::chrono::duration_cast<WallClock::duration>(stepsEnd(run) - run.started));
  return doc;
}

std::string rfc3339(WallClock::time_point t) {
  const auto ms = std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, ms % 1000);
}

}  // namespace fixdesk::sim
