#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "cli/event_inbox.h"
#include "cli/locate.h"

namespace fixdesk::cli {

// Starts one operation (a recovery, a reboot) on a device; the app's StartRecover or StartReboot.
using StartOperation = std::function<base::Result<void>(const std::string& key)>;

// Starts the operation on every device found, all at once, and follows each to its end through the
// app's events: readable progress on standard error, each final OperationState as one line of JSON
// on standard output in the order the devices were named, and a summary table on standard error
// when there are several. A device not found or refused at the start counts as failed, its state
// carrying only the key and the reason. An interrupt (from Interrupts) cancels every operation; a
// second one ends at once. Returns the exit status.
int followOperations(app::App& app, EventInbox& inbox, const std::vector<Located>& devices, const std::string& kind,
                     const StartOperation& start);

}  // namespace fixdesk::cli
