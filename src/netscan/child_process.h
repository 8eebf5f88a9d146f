#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace fixdesk::netscan {

struct ChildOutput {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string stdoutText;
};

// Runs argv[0] (looked up in PATH) with exactly these arguments, no shell. Standard input is
// /dev/null, standard error is discarded; the child is killed when it outlives the time limit.
base::Result<ChildOutput> runChild(const std::vector<std::string>& argv,
                                   base::Duration limit = std::chrono::seconds(3));

}  // namespace fixdesk::netscan
