#pragma once

#include <string>
#include <string_view>

namespace fixdesk::shell {

// 32 random bytes as hexadecimal text.
std::string randomToken();

// Takes as long for every wrong token of the right length, so timing tells nothing.
bool tokensEqual(std::string_view given, std::string_view expected);

}  // namespace fixdesk::shell
