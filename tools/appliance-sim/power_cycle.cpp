/*
 * Takes the simulated appliance off the network for its reboot time and brings it back. Reboots
 * and factory resets both wait in one delayed job, whose thread runs restart.
 */
#include "power_cycle.h"

#include <cstdio>

namespace fixdesk::sim {

using std::chrono::milliseconds;

PowerCycle::PowerCycle(Appliance& appliance, Host& host)
    : appliance_(appliance), host_(host), job_([this](const Job& run, std::stop_token st) { restart(run, st); }) {}

PowerCycle::~PowerCycle() = default;

// The state is marked as restarting here, at scheduling; a factory reset does that in restart.
bool PowerCycle::requestReboot() {
  const auto at = base::Clock::now() + milliseconds(appliance_.snapshot().rebootDelayMs);
  return job_.scheduleIfIdle(at, std::nullopt, [&] { return appliance_.beginRestart(); });
}

void PowerCycle::scheduleFactoryReset(const RecoveryRun& run, std::int64_t settleMs) {
  job_.schedule(stepsEnd(run) + milliseconds(settleMs), run.id);
}

void PowerCycle::restart(const Job& run, std::stop_token stop) {
  if (run) {
    const auto s = appliance_.snapshot();
    if (!s.recovery || s.recovery->id != *run) return;  // replaced by a later recovery
    appliance_.beginRestart();
  }
  // Taken after beginRestart and used to the end, so later setting changes do not affect this
  // restart.
  const auto s = appliance_.snapshot();
  std::fprintf(stderr, "fixdesk-appliance-sim: %s: silent for %lld ms\n", run ? "factory reset" : "reboot",
               static_cast<long long>(s.rebootMs));
  host_.linkDown();
  host_.dropSessions();
  if (!s.returnAddress.empty()) host_.moveTo(s.returnAddress);
  if (run && s.newHostKey) host_.renewHostKey();
  {
    std::unique_lock lock(mu_);
    // The predicate stays false, so only the timeout or a stop ends the wait; either way the link
    // comes back.
    wake_.wait_for(lock, stop, milliseconds(s.rebootMs), [] { return false; });
  }
  appliance_.endRestart(run);
  host_.linkUp();
  std::fprintf(stderr, "fixdesk-appliance-sim: back\n");
}

}  // namespace fixdesk::sim
