#pragma once

#include <httplib.h>

#include "appliance_state.h"
#include "power_cycle.h"

namespace fixdesk::sim {

// The recovery agent on the appliance's loopback: GET /ping, POST /recover, POST /reboot.
void addAgentApi(httplib::Server& server, Appliance& appliance, PowerCycle& power);

}  // namespace fixdesk::sim
