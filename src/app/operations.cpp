/*
 * Starts, tracks and ends the recover and reboot operations of devices, at most one live per
 * device key. A start passes the checks in beginOperation, gets a connection, sends the request
 * and hands the operation to a background watcher. A failure after admission goes through
 * finishOperation, so a done event follows. The operations map is guarded by opMu; a finished
 * operation stays in it until the next start for that key replaces it, so its outcome can still be
 * read.
 */
#include "app/app.h"

namespace fixdesk::app {
namespace {

constexpr const char* kRebootCommand = "curl -s -X POST http://localhost:12000/reboot";

// kRebooting has no case of its own and would come out as "failed", like an unknown value.
OperationOutcome outcomeOf(int result) {
  switch (result) {
    case kSucceeded:
      return "succeeded";
    case kUnverified:
      return "unverified";
    case kCancelled:
      return "cancelled";
    default:
      return "failed";
  }
}

// Takes the operation's own mutex while the callers here hold opMu. The order is therefore opMu
// first, then mu; code that runs under mu must not ask for opMu.
bool live(const operation& op) {
  return op.snapshot().Phase != kPhaseFinished;
}

}  // namespace

std::pair<std::shared_ptr<operation>, bool> App::operationFor(const std::string& key) const {
  std::lock_guard lock(opMu);
  auto it = operations.find(key);
  if (it == operations.end()) return {nullptr, false};
  return {it->second, true};
}

bool App::hasLiveOperation(const std::string& key) const {
  std::lock_guard lock(opMu);
  auto it = operations.find(key);
  return it != operations.end() && live(*it->second);
}

std::vector<std::string> App::liveOperationKeys() const {
  std::vector<std::string> keys;
  std::lock_guard lock(opMu);
  for (const auto& [key, op] : operations) {
    if (live(*op)) keys.push_back(key);
  }
  return keys;
}

// Admits an operation and registers it in phase "starting". A refusal returns before anything is
// stored, so it leaves no state and sends no done event. The returned context is a child of
// parent: cancelling parent or calling op->cancel ends it.
base::Result<std::pair<std::shared_ptr<operation>, base::Context>> App::beginOperation(const base::Context& parent,
                                                                                       const std::string& key,
                                                                                       const OperationKind& kind,
                                                                                       const std::string& branch,
                                                                                       bool factoryReset) {
  auto [record, found] = registry->Get(key);
  if (!found) return base::fail("unknown device");
  if (record.Addresses.empty()) return base::fail("device has no address");
  // An early answer that spares the busy query; the check that decides is the one under the lock
  // below.
  if (hasLiveOperation(key)) return base::fail(kErrOperationRunning);
  if (vftool->IsBusy(record.Addresses.front())) return base::fail(kErrBusy);

  auto [ctx, cancel] = base::withCancel(parent);
  auto op = std::make_shared<operation>(app::OperationState{.Key = key,
                                                            .Kind = kind,
                                                            .Phase = kPhaseStarting,
                                                            .Outcome = "",
                                                            .Reason = "",
                                                            .FactoryReset = factoryReset,
                                                            .Branch = branch,
                                                            .Recovery = {},
                                                            .Health = {},
                                                            .Address = record.Addresses.front(),
                                                            .AddressMoved = false,
                                                            .StartedAt = wallClockMs(),
                                                            .WaitUntil = 0},
                                        cancel);
  {
    // The busy query ran without the lock, so another start may have registered meanwhile. Looking
    // and storing under one lock lets one win: if two threads both passed the check above, the
    // second finds the first one's live operation here and is refused.
    std::lock_guard lock(opMu);
    auto it = operations.find(key);
    if (it != operations.end() && live(*it->second)) {
      // The new context was not handed to anyone, so it is cancelled here to release it.
      cancel();
      return base::fail(kErrOperationRunning);
    }
    operations[key] = op;
  }
  return std::pair{op, ctx};
}

// When this returns an error, the operation is already finished and its done event sent, so
// callers just pass the error on.
base::Result<std::shared_ptr<ssh::Connector>> App::connForStart(const std::string& key, operation& op,
                                                                const base::Context& ctx) {
  auto conn = ensureConn(key);
  if (!conn) {
    finishOperation(op, kFailed, conn.error().message());
    return base::fail(conn.error());
  }
  // Dialling may take seconds; a cancel meanwhile must keep the request from going out.
  if (ctx.done()) {
    finishOperation(op, kCancelled, kCancelledReason);
    return base::fail(kCancelledReason);
  }
  return conn;
}

base::Result<void> App::StartRecover(const std::string& key, const std::string& branch, bool factoryReset) {
  return StartRecover(base::Context::background(), key, branch, factoryReset);
}

base::Result<void> App::StartReboot(const std::string& key) {
  return StartReboot(base::Context::background(), key);
}

base::Result<void> App::StartRecover(const base::Context& parent, const std::string& key, const std::string& branch,
                                     bool factoryReset) {
  auto begun = beginOperation(parent, key, kKindRecover, branch, factoryReset);
  if (!begun) return base::fail(begun.error());
  auto [op, ctx] = *begun;
  auto conn = connForStart(key, *op, ctx);
  if (!conn) return base::fail(conn.error());
  if (auto r = vftool->Recover(**conn, branch, factoryReset); !r) {
    finishOperation(*op, kFailed, r.error().message());
    return base::fail(r.error());
  }
  // Sent before the watcher starts, so the watcher's events cannot overtake this one.
  emitOperationProgress(*op);
  // The task shares ownership of op, so the operation stays valid even after a later start
  // replaces it in the map.
  spawn([this, ctx, op] { watchRecovery(withAppLifetime(ctx).ctx, op); });
  return {};
}

base::Result<void> App::StartReboot(const base::Context& parent, const std::string& key) {
  auto begun = beginOperation(parent, key, kKindReboot, "", false);
  if (!begun) return base::fail(begun.error());
  auto [op, ctx] = *begun;
  auto conn = connForStart(key, *op, ctx);
  if (!conn) return base::fail(conn.error());
  if (auto r = (*conn)->Exec(kRebootCommand); !r.ok()) {
    finishOperation(*op, kFailed, r.err->message());
    return base::fail(*r.err);
  }
  // Set before the watcher runs and before this method returns, so StopWaiting takes effect from
  // then on.
  op->update([](auto& s) { s.Phase = kPhaseRebooting; });
  emitOperationProgress(*op);
  spawn([this, ctx, op] { watchReboot(withAppLifetime(ctx).ctx, op); });
  return {};
}

// Does not write an outcome itself. It cancels the context, and the code that finds the context
// done ends the operation.
void App::CancelOperation(const std::string& key) {
  if (auto [op, found] = operationFor(key); found) op->cancel();
}

void App::StopWaiting(const std::string& key) {
  if (auto [op, found] = operationFor(key); found && op->snapshot().Phase == kPhaseRebooting) {
    op->requestStopWaiting();
  }
}

// A key without an operation gives a state with empty phase and outcome, not an error.
app::OperationState App::OperationState(const std::string& key) const {
  if (auto [op, found] = operationFor(key); found) return op->snapshot();
  return app::OperationState{.Key = key};
}

void App::emitOperationProgress(const operation& op) {
  emit("op:progress", {base::Json(op.snapshot())});
}

// The state is written before the event goes out, so a listener that starts the next operation on
// op:done finds this one no longer live. The context is cancelled after the outcome is stored, to
// release it.
void App::finishOperation(operation& op, int result, const std::string& reason) {
  op.update([&](auto& s) {
    s.Phase = kPhaseFinished;
    s.Outcome = outcomeOf(result);
    s.Reason = reason;
  });
  op.cancel();
  emit("op:done", {base::Json(op.snapshot())});
}

}  // namespace fixdesk::app
