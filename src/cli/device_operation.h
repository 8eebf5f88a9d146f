#pragma once

#include "cli/arguments.h"
#include "cli/follow.h"

namespace fixdesk::cli {

// What recover and reboot share: find the devices, start the operation on each, follow them all.
// Ctrl+C before the operations started ends at once, as cancelled; from then on it cancels start's
// context, so an operation that registers or would send its request after it never sends it.
using StartWith = std::function<base::Result<void>(app::App&, const base::Context& interrupt, const std::string& key)>;
int runDeviceOperation(const ParsedArgs& args, const std::string& kind, const StartWith& start);

// The part of recover's and reboot's help that says how they report and end.
extern const char* const kOperationReportHelp;

}  // namespace fixdesk::cli
