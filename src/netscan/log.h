#pragma once

#include <functional>
#include <string>

namespace fixdesk::netscan {

// The diagnostic log: one line per call.
using Log = std::function<void(const std::string& line)>;

// Writes each line to stderr, prefixed with the local date and time.
void logToStderr(const std::string& line);

}  // namespace fixdesk::netscan
