#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/json.h"
#include "base/signal.h"
#include "vftool/records.h"

namespace fixdesk::app {

using OperationKind = std::string;     // "recover", "reboot"
using OperationPhase = std::string;    // "starting", "running", "rebooting", "finished"; empty: none
using OperationOutcome = std::string;  // empty while live; "succeeded", "unverified", "cancelled", "failed"

inline constexpr const char* kKindRecover = "recover";
inline constexpr const char* kKindReboot = "reboot";
inline constexpr const char* kPhaseStarting = "starting";
inline constexpr const char* kPhaseRunning = "running";
inline constexpr const char* kPhaseRebooting = "rebooting";
inline constexpr const char* kPhaseFinished = "finished";

// The reason of an operation that was cancelled.
inline constexpr const char* kCancelledReason = "cancelled";

// How a watcher ended; finishOperation turns it into the outcome.
enum SettleResult : int {
  kSucceeded = 0,
  kFailed = 1,
  kRebooting = 2,  // the watcher waits for the device's return; never reaches finishOperation
  kUnverified = 3,
  kCancelled = 4,
};

struct OperationState {
  std::string Key{};
  OperationKind Kind{};
  OperationPhase Phase{};
  OperationOutcome Outcome{};
  std::string Reason{};
  bool FactoryReset = false;
  std::string Branch{};
  vftool::RecoveryStatus Recovery{};
  vftool::HealthCheckStatus Health{};
  std::string Address{};
  bool AddressMoved = false;
  // Wall-clock times in milliseconds since 1970, for the page's elapsed time and countdown: when the
  // operation began, and until when the current wait for the device's return lasts (0: no wait).
  std::int64_t StartedAt = 0;
  std::int64_t WaitUntil = 0;
  bool operator==(const OperationState&) const = default;
};
void to_json(base::Json& j, const OperationState& s);

// Now, as OperationState's times count it.
std::int64_t wallClockMs();

// Both status records of a device side by side.
struct DeviceStatus {
  vftool::RecoveryStatus Recovery{};
  vftool::HealthCheckStatus Health{};
};
void to_json(base::Json& j, const DeviceStatus& s);

// One recover or reboot of one device. The state changes only through update, so a snapshot never
// shows half a change.
class operation {
 public:
  operation(OperationState initial, base::CancelFunc cancel);

  OperationState snapshot() const;
  OperationState update(const std::function<void(OperationState&)>& change);
  void requestStopWaiting();

  const base::CancelFunc cancel;
  base::Signal stopWaiting;

 private:
  mutable std::mutex mu;
  OperationState state;  // guarded by mu
};

}  // namespace fixdesk::app
