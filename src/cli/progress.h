#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace fixdesk::cli {

// The readable lines one operation event adds to what the previous one said: a new phase, each step
// as it completes or fails, the return at a new address, the outcome. before is the previous state
// of that operation (null for its first event); both are OperationState as the events carry it.
std::vector<std::string> progressLines(const base::Json& before, const base::Json& after);

// One row per final state: device, operation, outcome, address, reason; columns aligned.
std::string summaryTable(const std::vector<base::Json>& finals);

// The exit status of one outcome, and of several: any failure, else any cancel, else any unverified.
int exitCodeOf(const std::string& outcome);
int combinedExitCode(const std::vector<base::Json>& finals);

}  // namespace fixdesk::cli
