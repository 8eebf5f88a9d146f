#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/error.h"
#include "cli/event_inbox.h"

namespace fixdesk::cli {

// One device named on the command line.
struct Located {
  std::string name;                  // as given
  std::string key;                   // the device key; empty when no appliance was found
  std::optional<base::Error> error;  // why it was not found, or why it could not be connected
};

// An IPv4 address names a device directly; any other name is a serial.
bool isAddress(const std::string& name);

// Finds the named devices through the app, as the page would: serials with one scan for all of them
// (ended as soon as each has answered), then each address probed and connected as "add by address"
// does (ConnectManual), all at once. With connect, the devices found by serial are connected too.
// A device found but not connected keeps its key beside the error. The results are in the order
// given.
std::vector<Located> locate(app::App& app, EventInbox& inbox, const std::vector<std::string>& names, bool connect);

// The error line of a device that could not be used: "NAME: message".
void printDeviceError(const Located& device);

// What the commands that only read share: an app, the named devices found and connected (Ctrl+C ends
// at once, as cancelled), then report for each in the order named, which says whether it went well.
// Ends the process: 0 when every report went well, else 1.
[[noreturn]] void reportEach(const std::vector<std::string>& names,
                             const std::function<bool(app::App& app, const Located& device)>& report);

}  // namespace fixdesk::cli
