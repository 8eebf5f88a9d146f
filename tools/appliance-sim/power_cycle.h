#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "appliance_state.h"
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
  struct Job {
    base::TimePoint at;
    std::optional<std::uint64_t> run;  // the factory-reset recovery it ends
  };

  void loop(std::stop_token stop);
  void restart(const Job& job, std::stop_token stop);

  Appliance& appliance_;
  Host& host_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  std::optional<Job> pending_;  // guarded by mu_
  std::jthread thread_;
};

}  // namespace fixdesk::sim
