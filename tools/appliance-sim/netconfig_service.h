#pragma once

#include <httplib.h>

#include "appliance_state.h"
#include "delayed_job.h"
#include "host.h"
#include "journal.h"
#include "netconfig_state.h"

namespace fixdesk::sim {

// The network configuration service on the appliance's loopback: GET /network/status,
// /network/wifi/CODE and /network/wifi/CODE/status; POST /network/ethernet/connect (answered at
// once, applied to the real interface netcfg_apply_ms later), /network/wifi/connect and
// /network/wifi/disconnect. Every POST body is recorded as it arrived.
class NetconfigService {
 public:
  NetconfigService(Appliance& appliance, Host& host, Journal& journal);

  void addRoutes(httplib::Server& server);

 private:
  void apply(const EthChange& change);
  HttpReply status();
  HttpReply ethernet(const std::string& body);

  Appliance& appliance_;
  Host& host_;
  Journal& journal_;
  DelayedJob<EthChange> change_;  // last: its thread applies changes; a later one replaces one not yet applied
};

}  // namespace fixdesk::sim
