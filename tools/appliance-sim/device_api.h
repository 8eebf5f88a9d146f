#pragma once

#include <httplib.h>

#include "appliance_state.h"

namespace fixdesk::sim {

// The device API read from the PC: "/system/info", "/network/status", "/recovery/status" and
// "/health-check/status", each subject to the scripted fault.
void addDeviceApi(httplib::Server& server, Appliance& appliance);

// The control endpoint on the appliance's loopback: GET /state, POST /state with a JSON patch,
// GET /received.
void addControlApi(httplib::Server& server, Appliance& appliance);

}  // namespace fixdesk::sim
