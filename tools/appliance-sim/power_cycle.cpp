#include "power_cycle.h"

#include <cstdio>

namespace fixdesk::sim {

using std::chrono::milliseconds;

PowerCycle::PowerCycle(Appliance& appliance, Host& host)
    : appliance_(appliance), host_(host), thread_([this](std::stop_token st) { loop(st); }) {}

PowerCycle::~PowerCycle() {
  thread_.request_stop();
  thread_.join();
}

bool PowerCycle::requestReboot() {
  std::lock_guard lock(mu_);
  if (pending_ || !appliance_.beginRestart()) return false;
  pending_ = Job{base::Clock::now() + milliseconds(appliance_.snapshot().rebootDelayMs), std::nullopt};
  wake_.notify_all();
  return true;
}

void PowerCycle::scheduleFactoryReset(const RecoveryRun& run, std::int64_t settleMs) {
  std::lock_guard lock(mu_);
  pending_ = Job{stepsEnd(run) + milliseconds(settleMs), run.id};
  wake_.notify_all();
}

void PowerCycle::loop(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    if (!pending_) {
      wake_.wait(lock, stop, [&] { return pending_.has_value(); });
      continue;
    }
    const auto at = pending_->at;
    // A new job may replace the one waited for; look again whenever woken.
    if (wake_.wait_until(lock, stop, at, [&] { return !pending_ || pending_->at != at; })) continue;
    if (stop.stop_requested()) break;
    const Job job = *pending_;
    lock.unlock();
    restart(job, stop);
    lock.lock();
    pending_.reset();
  }
}

void PowerCycle::restart(const Job& job, std::stop_token stop) {
  if (job.run) {
    const auto s = appliance_.snapshot();
    if (!s.recovery || s.recovery->id != *job.run) return;  // replaced by a later recovery
    appliance_.beginRestart();
  }
  const auto s = appliance_.snapshot();
  std::fprintf(stderr, "fixdesk-appliance-sim: %s: silent for %lld ms\n", job.run ? "factory reset" : "reboot",
               static_cast<long long>(s.rebootMs));
  host_.linkDown();
  host_.dropSessions();
  if (!s.returnAddress.empty()) host_.moveTo(s.returnAddress);
  if (job.run && s.newHostKey) host_.renewHostKey();
  {
    std::unique_lock lock(mu_);
    wake_.wait_for(lock, stop, milliseconds(s.rebootMs), [] { return false; });
  }
  appliance_.endRestart(job.run);
  host_.linkUp();
  std::fprintf(stderr, "fixdesk-appliance-sim: back\n");
}

}  // namespace fixdesk::sim
