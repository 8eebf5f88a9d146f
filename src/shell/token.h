#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fixdesk::shell {

// 32 random bytes as hexadecimal text.
std::string randomToken();

// Takes as long for every wrong token of the right length, so timing tells nothing.
bool tokensEqual(std::string_view given, std::string_view expected);

// A token goes in an HTTP header, where a browser trims spaces at its ends and sends no character
// beyond ASCII as itself: any other token would fail every call.
base::Result<void> checkToken(std::string_view token);

// The token a file holds, one line (its line break is not part of it): a token given as an argument
// would be visible to every local user.
base::Result<std::string> readTokenFile(const std::filesystem::path& path);

}  // namespace fixdesk::shell
