#pragma once

#include <string_view>

namespace fixdesk::platform {

// The shipped settings file, built into the program.
std::string_view defaultSettingsJson();

}  // namespace fixdesk::platform
