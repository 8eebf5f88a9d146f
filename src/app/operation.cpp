/*
 * Holds the shared state of one recover or reboot and turns it into JSON for events. A mutex
 * guards the state: readers get a copy from snapshot, writers pass a function to update, which
 * also returns a copy of the result.
 */
#include "app/operation.h"

#include <chrono>

namespace fixdesk::app {

void to_json(base::Json& j, const OperationState& s) {
  j = base::Json{{"key", s.Key},
                 {"kind", s.Kind},
                 {"phase", s.Phase},
                 {"outcome", s.Outcome},
                 {"reason", s.Reason},
                 {"factoryReset", s.FactoryReset},
                 {"branch", s.Branch},
                 {"recovery", s.Recovery},
                 {"health", s.Health},
                 {"address", s.Address},
                 {"addressMoved", s.AddressMoved},
                 {"startedAt", s.StartedAt},
                 {"waitUntil", s.WaitUntil}};
}

std::int64_t wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void to_json(base::Json& j, const DeviceStatus& s) {
  j = base::Json{{"recovery", s.Recovery}, {"health", s.Health}};
}

operation::operation(OperationState initial, base::CancelFunc cancel)
    : cancel(std::move(cancel)), state(std::move(initial)) {}

OperationState operation::snapshot() const {
  std::lock_guard lock(mu);
  return state;
}

// change runs with mu held, and mu is not recursive, so change must not call snapshot or update on
// the same operation; that would lock mu a second time.
OperationState operation::update(const std::function<void(OperationState&)>& change) {
  std::lock_guard lock(mu);
  change(state);
  return state;
}

// The signal fires once; a second request finds it fired and does nothing.
void operation::requestStopWaiting() {
  stopWaiting.fire();
}

}  // namespace fixdesk::app
