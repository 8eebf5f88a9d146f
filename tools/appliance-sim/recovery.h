#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"

namespace fixdesk::sim {

using WallClock = std::chrono::system_clock;

// One recovery accepted by the agent. Its steps complete one every stepMs from the start; the
// timeline is fixed at acceptance, so a later change of the settings does not bend it.
struct RecoveryRun {
  std::uint64_t id = 0;
  bool factoryReset = false;
  std::string branch;
  std::vector<std::string> steps;
  std::int64_t stepMs = 0;
  std::string failStep;  // the step that fails, or empty
  base::TimePoint started;
  WallClock::time_point startedWall;
  // A factory reset stays in progress until the appliance is back from its restart.
  std::optional<WallClock::time_point> returnedWall;
};

struct RecoveryProgress {
  std::size_t completed = 0;  // steps completed so far
  bool failed = false;        // the step after the completed ones failed
  bool inProgress = false;
  bool stepsDone = false;  // every step completed
};

RecoveryProgress progressAt(const RecoveryRun& run, base::TimePoint now);
// When the last step completes (the start when there are none).
base::TimePoint stepsEnd(const RecoveryRun& run);

// The "/recovery/status" document of a run at `now`.
nlohmann::json recoveryDocument(const RecoveryRun& run, base::TimePoint now);

// RFC 3339 in UTC with milliseconds.
std::string rfc3339(WallClock::time_point t);

}  // namespace fixdesk::sim
