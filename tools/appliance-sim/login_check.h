#pragma once

#include <string>

namespace fixdesk::sim {

// Whether user is the appliance's admin account and password is its login password, checked
// against the system's shadow file as the appliance's own login would.
bool checkLogin(const std::string& adminUser, const std::string& user, const std::string& password);

}  // namespace fixdesk::sim
