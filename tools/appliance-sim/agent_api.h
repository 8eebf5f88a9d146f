#pragma once

#include <httplib.h>

#include "appliance_state.h"
#include "journal.h"
#include "log_collection.h"
#include "power_cycle.h"

namespace fixdesk::sim {

// The recovery agent on the appliance's loopback: GET /ping, POST /recover, POST /reboot,
// POST /system/logs/create, GET /system/logs/result?task_id=ID.
// What it accepts is noted in the journal.
void addAgentApi(httplib::Server& server, Appliance& appliance, PowerCycle& power, LogCollection& logs,
                 Journal& journal);

}  // namespace fixdesk::sim
