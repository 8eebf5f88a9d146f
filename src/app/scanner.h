#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "device/device.h"
#include "netscan/scanner.h"

namespace fixdesk::app {

// The discovery engine as the core uses it; tests put a fake in its place.
class scanner {
 public:
  virtual ~scanner() = default;
  virtual base::Result<device::Device> FindDevice(const base::Context& ctx, const device::Device& want) = 0;
  virtual base::Result<device::Device> ProbeAddr(const base::Context& ctx, const std::string& address) = 0;
  // Ends (is closed) when the scan ends, also when ctx is cancelled.
  virtual netscan::DeviceStream Scan(const base::Context& ctx) = 0;
  // The same scan, its probes counted in recorder; a scanner that cannot count leaves it as it is.
  virtual netscan::DeviceStream ScanWithReport(const base::Context& ctx,
                                               std::shared_ptr<netscan::ScanRecorder> /*recorder*/) {
    return Scan(ctx);
  }
};

std::unique_ptr<scanner> fromNetscan(std::unique_ptr<netscan::Scanner> engine);

}  // namespace fixdesk::app
