/*
 * Carries an operation from the device names to the exit status: locate finds the devices,
 * followOperations starts and follows them, and exitNow ends the process. Ctrl+C is handled on a
 * thread of its own, which uses the following flag to choose between ending at once and
 * cancelling.
 */
#include "cli/device_operation.h"

#include <atomic>

#include <fmt/format.h>

namespace fixdesk::cli {

const char* const kOperationReportHelp =
    R"(A DEVICE is a serial number (found with a scan of the local networks, as the device list does)
or an IPv4 address (probed and connected directly, as "add by address" does). Several devices are
followed at once.

Progress goes to standard error as readable lines, one per change: the phase, each recovery step
as it completes, the return at a new address, the outcome. When an operation ends its final state
(OperationState) is printed as one line of JSON on standard output, in the order the devices were
named; with several devices a summary table follows on standard error.

Ctrl+C cancels the operations (the appliance is not told; the wait ends "cancelled"); a second
Ctrl+C stops at once.

Exit status: 0 when every operation succeeded; 1 when one failed (or a device was not found);
3 when one is unverified (the device did not come back in time); 4 when cancelled; 2 for a usage
error. With several devices the first that applies of 1, 4, 3.
)";

int runDeviceOperation(const ParsedArgs& args, const std::string& kind, const StartWith& start) {
  EventInbox inbox;
  std::atomic<bool> following{false};
  auto [interrupt, cancelAll] = base::withCancel(base::Context::background());
  // Set up before the app exists, so that threads started later inherit the blocked signals and
  // leave them to the signal thread.
  Interrupts interrupts([&, cancelAll = cancelAll] {
    if (!following) {
      fmt::print(stderr, "cancelled\n");
      exitNow(kExitCancelled);
    }
    // Cancels first, so that the context is already cancelled when the event is read.
    cancelAll();
    inbox.post({kInterruptEvent, {}});
  });
  auto app = newCliApp(inbox);
  auto devices = locate(*app, inbox, args.positionals, false);
  following = true;
  const int status =
      followOperations(*app, inbox, devices, kind, [&](const std::string& key) { return start(*app, interrupt, key); });
  exitNow(status);
}

}  // namespace fixdesk::cli
