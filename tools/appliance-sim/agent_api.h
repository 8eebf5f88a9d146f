#pragma once

#include <httplib.h>

#include "appliance_state.h"
#include "log_collection.h"
#include "power_cycle.h"

namespace fixdesk::sim {

// The recovery agent on the appliance's loopback: GET /ping, POST /recover, POST /reboot,
// POST /system/logs/create, GET /system/logs/result?task_id=ID.
void addAgentApi(httplib::Server& server, Appliance& appliance, PowerCycle& power, LogCollection& logs);

}  // namespace fixdesk::sim
