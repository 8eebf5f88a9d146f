/*
 * Follows a recovery or reboot after the device has accepted it, until there is an outcome to
 * report. watchRecovery polls the device's status and, if a factory reset takes the device off the
 * network, goes on to wait for its return; watchReboot only waits. Both waits share awaitDevice,
 * which handles cancelling, "Stop waiting", the time limit and the probe interval. Progress is
 * written into the shared operation and emitted along the way, and finishOperation receives the
 * final result.
 */
#include "app/app.h"
#include "base/text.h"
#include "base/ticker.h"

namespace fixdesk::app {
namespace {

const std::string kStoppedWaiting = "stopped waiting for the device to come back";

std::string notBackAfterReboot(base::Duration wait) {
  return "the device did not come back within " + base::formatDuration(wait) +
         " \u2014 the reboot was sent, so it may still be starting; check the device";
}

std::string notBackAfterReset(base::Duration wait) {
  return "the device did not come back within " + base::formatDuration(wait) +
         " \u2014 the reset was accepted, so it may still be working; check the device";
}

bool stepsAllDone(const vftool::RecoveryStatus& r) {
  // A missing or empty step list proves nothing was completed, so it does not count as done.
  if (!r.Steps || r.Steps->empty()) return false;
  for (const auto& s : *r.Steps) {
    if (!s.Completed || !s.Error.empty()) return false;
  }
  return true;
}

}  // namespace

void App::watchRecovery(const base::Context& ctx, const std::shared_ptr<operation>& op) {
  const std::string address = op->snapshot().Address;
  auto [result, reason] = pollUntilSettled(ctx, *op, address);
  if (result == kRebooting) std::tie(result, reason) = awaitReturn(ctx, *op);
  // Tests the App's own context, not ctx: cancelling just this operation still reaches
  // finishOperation as kCancelled.
  if (tasks_.context().done()) return;  // the App is going away: no outcome to report
  finishOperation(*op, result, reason);
  if (result != kSucceeded) return;
  // The key is copied because the task may run after this function has returned.
  spawn([this, key = op->snapshot().Key] {
    RefreshDeviceInfo(key);
    RefreshVersions({key});
  });
}

void App::watchReboot(const base::Context& ctx, const std::shared_ptr<operation>& op) {
  auto [result, reason] = awaitReboot(ctx, *op);
  if (tasks_.context().done()) return;
  finishOperation(*op, result, reason);
}

App::Outcome App::pollUntilSettled(const base::Context& ctx, operation& op, const std::string& address) {
  base::Ticker ticker(timing.poll);
  const auto deadline = base::Clock::now() + timing.grace;
  const bool factoryReset = op.snapshot().FactoryReset;
  std::int64_t misses = 0;
  bool answered = false;
  vftool::RecoveryStatus last;
  for (;;) {
    if (!ticker.wait(ctx)) return {kCancelled, kCancelledReason};
    auto status = readStatus(address);
    if (!status) {
      const bool unreachable = base::errorIs(status.error(), vftool::ErrDeviceUnreachable);
      ++misses;
      // Until the first answer, silence is tolerated for the whole grace period and not held to
      // the miss budget.
      if (unreachable && !answered) {
        if (base::Clock::now() > deadline) return {kFailed, "device never responded after the command was accepted"};
        continue;
      }
      // Once the device has answered, losing it during a factory reset is the expected reboot, so
      // the first miss ends polling and the wait for its return begins.
      if (unreachable && factoryReset) {
        op.update([](auto& s) { s.Phase = kPhaseRebooting; });
        emitOperationProgress(op);
        return {kRebooting, ""};
      }
      // With a budget of 3, the first two misses in a row are ignored and the third fails the
      // operation.
      if (misses < timing.missBudget) continue;
      if (unreachable) return {kFailed, "lost contact with the device"};
      return {kFailed, status.error().message()};
    }
    auto& [recovery, health] = *status;
    op.update([&](auto& s) {
      if (s.Phase == kPhaseStarting) s.Phase = kPhaseRunning;
      s.Recovery = recovery;
      s.Health = health;
    });
    emitOperationProgress(op);
    last = recovery;
    // An idle status counts only after the grace period, since one read earlier may come from
    // before the work began.
    if (base::Clock::now() > deadline && !recovery.InProgress && !health.InProgress) break;
    // A successful read clears the count, so scattered misses do not add up to a failure.
    misses = 0;
    answered = true;
  }
  if (!last.Error.empty()) return {kFailed, last.Error};
  return {kSucceeded, ""};
}

void App::markReturnWait(operation& op) {
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timing.returnWait).count();
  // Gives the page a wall-clock end time: a wait of five minutes is stored as now plus 300000 ms.
  // The real limit is the timeout in awaitDevice.
  op.update([&](auto& s) { s.WaitUntil = wallClockMs() + wait; });
  emitOperationProgress(op);
}

App::Outcome App::awaitReboot(const base::Context& ctx, operation& op) {
  const std::string address = op.snapshot().Address;
  bool wentDown = false;
  return awaitDevice(
      ctx, op,
      [&](const base::Context&) -> std::optional<Outcome> {
        const bool up = reachable(address);
        if (!up) wentDown = true;
        // Up alone is not enough, because the device may not have gone down yet. Probes of up,
        // down, up succeed on the third.
        if (up && wentDown) return Outcome{kSucceeded, ""};
        return std::nullopt;
      },
      [&] {
        // A restart shorter than the gap between probes may never be seen as down, so a device
        // that was up at every probe and still answers counts as back.
        if (!wentDown && reachable(address)) return Outcome{kSucceeded, ""};
        return Outcome{kUnverified, notBackAfterReboot(timing.returnWait)};
      });
}

App::Outcome App::awaitReturn(const base::Context& ctx, operation& op) {
  const std::string key = op.snapshot().Key;
  return awaitDevice(
      ctx, op,
      [&](const base::Context& wait) -> std::optional<Outcome> {
        auto [record, known] = registry->Get(key);
        if (!known) return Outcome{kUnverified, "the device is no longer known to this app"};
        // The search may take its whole window; "Stop waiting" ends it at once.
        auto [search, stopSearch] = base::withCancel(wait);
        // Stops the search alone. FindDevice then returns, and awaitDevice's next pass sees the
        // request and picks the outcome.
        auto stopOnRequest = op.stopWaiting.subscribe([stop = stopSearch] { stop(); });
        auto found = scanner->FindDevice(search, record);
        stopOnRequest.reset();
        stopSearch();
        // No result can mean not found, stopped or out of time; awaitDevice tells these apart, so
        // the probe just reports nothing yet.
        if (!found) return std::nullopt;
        recordReturnAddress(op, key, record, *found);
        // Judged by the last status stored before contact was lost, as the device is not asked
        // again after its return.
        if (stepsAllDone(op.snapshot().Recovery)) return Outcome{kSucceeded, ""};
        return Outcome{kFailed, "the device came back before the recovery finished its steps"};
      },
      [&] { return Outcome{kUnverified, notBackAfterReset(timing.returnWait)}; });
}

App::Outcome App::awaitDevice(const base::Context& ctx, operation& op,
                              const std::function<std::optional<Outcome>(const base::Context& wait)>& probe,
                              const std::function<Outcome()>& timedOut) {
  // Derived from ctx, so cancelling the operation also ends this wait and any probe using it.
  auto [wait, release] = base::withTimeout(ctx, timing.returnWait);
  markReturnWait(op);
  base::Ticker ticker(timing.returnProbe);
  std::optional<Outcome> outcome;
  while (!outcome) {
    const auto which = base::waitAny({&ctx, &op.stopWaiting, &wait, &ticker});
    // The number is the position in the list above. As wait also ends when ctx does, a 2 is a
    // timeout only if ctx is not done.
    if (which == 0 || (which == 2 && ctx.done())) {
      outcome = {kCancelled, kCancelledReason};
    } else if (which == 1) {
      outcome = {kUnverified, kStoppedWaiting};
    } else if (which == 2) {
      outcome = timedOut();
    } else {
      // Consumes the tick, so the next pass waits for a new one before probing again.
      ticker.take();
      outcome = probe(wait);
    }
  }
  release();
  return *outcome;
}

void App::recordReturnAddress(operation& op, const std::string& key, const device::Device& before,
                              const device::Device& found) {
  if (found.Addresses.empty()) return;
  // Only the first address is compared, as that is the one the app uses to reach the device.
  if (!before.Addresses.empty() && before.Addresses.front() == found.Addresses.front()) return;
  registry->SetAddresses(key, found.Addresses);
  op.update([&](auto& s) {
    s.Address = found.Addresses.front();
    s.AddressMoved = true;
  });
  // Read back from the registry, so the page gets the stored record with its new addresses.
  if (auto [d, known] = registry->Get(key); known) emit("device:updated", {base::Json(d)});
}

app::DeviceStatus App::DeviceStatus(const std::string& key) const {
  auto [record, found] = registry->Get(key);
  // An unknown device, or one without an address, gives an empty status and not an error.
  if (!found || record.Addresses.empty()) return {};
  const auto& address = record.Addresses.front();
  app::DeviceStatus status;
  // Each half is filled in on its own, so a device with just one known status still returns that
  // one.
  if (auto [recovery, ok] = vftool->RecoveryStatusFor(address); ok) status.Recovery = std::move(recovery);
  if (auto [health, ok] = vftool->HealthCheckStatusFor(address); ok) status.Health = std::move(health);
  return status;
}

}  // namespace fixdesk::app
