#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "appliance_state.h"
#include "delayed_job.h"
#include "host.h"

namespace fixdesk::sim {

// Restarts the appliance: silent (link down, SSH sessions gone) for its reboot time, then back,
// maybe at another address. A factory reset also gets a new host key and ends its recovery.
// One restart at a time, on a thread of its own.
class PowerCycle {
 public:
  PowerCycle(Appliance& appliance, Host& host);
  ~PowerCycle();
  PowerCycle(const PowerCycle&) = delete;
  PowerCycle& operator=(const PowerCycle&) = delete;

  // A reboot after the reboot delay; false when a restart is already due.
  bool requestReboot();
  // The restart that ends a factory-reset recovery: after its last step and the settle time.
  void scheduleFactoryReset(const RecoveryRun& run, std::int64_t settleMs);

 private:
  // The factory-reset recovery a restart ends, if any.
  using Job = std::optional<std::uint64_t>;

  void restart(const Job& run, std::stop_token stop);

  Appliance& appliance_;
  Host& host_;
  std::mutex mu_;  // for the silent time's wait alone
  std::condition_variable_any wake_;
  DelayedJob<Job> job_;  // last: its thread runs restart
};

}  // namespace fixdesk::sim
