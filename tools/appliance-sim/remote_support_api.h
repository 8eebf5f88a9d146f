#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "appliance_state.h"
#include "journal.h"

namespace fixdesk::sim {

// Whether a user name and password are the appliance's login.
using LoginCheck = std::function<bool(const std::string& user, const std::string& password)>;

// The remote-support endpoints of the device API. Reads (GET /remote-support/status,
// /remote-support/history?count=N) come from anywhere; writes (POST /remote-support/request,
// /remote-support/revoke, /remote-support/history/delete) only from the appliance's loopback, and
// credentials in them, when a password is given, must be the login. Every write body is recorded
// as it arrived. While the service is disabled every call answers 503 with no body.
void addRemoteSupportApi(httplib::Server& server, Appliance& appliance, Journal& journal, LoginCheck login);

}  // namespace fixdesk::sim
