#pragma once

#include <httplib.h>

#include "appliance_state.h"
#include "journal.h"

namespace fixdesk::sim {

// GET /journal?lines=N&follow=1 on the control endpoint: the last N lines (all when N is missing
// or negative), then, when following, every new line until the client goes or the journal stops.
// The appliance's journalctl is a thin client of it.
void addJournalStream(httplib::Server& server, Journal& journal, Appliance& appliance);

}  // namespace fixdesk::sim
