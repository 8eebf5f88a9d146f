#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "appliance_state.h"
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
  ~NetconfigService();
  NetconfigService(const NetconfigService&) = delete;
  NetconfigService& operator=(const NetconfigService&) = delete;

  void addRoutes(httplib::Server& server);

 private:
  struct Pending {
    base::TimePoint at;
    EthChange change;
  };

  void applier(std::stop_token stop);
  void apply(const EthChange& change);
  HttpReply status();
  HttpReply ethernet(const std::string& body);

  Appliance& appliance_;
  Host& host_;
  Journal& journal_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  std::optional<Pending> pending_;  // guarded by mu_: a later change replaces one not yet applied
  std::jthread thread_;             // last: started once everything above exists
};

}  // namespace fixdesk::sim
