#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace fixdesk::app {

// True only when password matches the bcrypt digest ("$2a$", "$2b$" or "$2y$", 60 characters).
bool bcryptMatches(std::string_view password, std::string_view digest);

// A fresh "$2a$" digest of cost 10.
base::Result<std::string> bcryptDigest(std::string_view password);

}  // namespace fixdesk::app
