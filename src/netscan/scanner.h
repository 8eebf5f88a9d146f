#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "device/device.h"
#include "http/client.h"
#include "netscan/log.h"
#include "netscan/mac.h"
#include "netscan/mdns_browser.h"
#include "netscan/scan_report.h"
#include "netscan/sweep.h"

namespace fixdesk::netscan {

using device::Device;
// A stream of records; the producer closes it exactly once, the reader drains it.
using DeviceStream = std::shared_ptr<base::Channel<Device>>;

inline constexpr int kDeviceApiPort = 12200;
inline constexpr auto kRequestTimeout = std::chrono::seconds(3);
inline constexpr int kPoolSize = 50;

extern const base::Error ErrHostUnreachable;  // "host unreachable"
extern const base::Error ErrNotAppliance;     // "not a Velorin device"
extern const base::Error ErrNoIdentity;       // "device has no identity to search by"
extern const base::Error ErrDeviceNotFound;   // "device not found on the network"

// The discovery engine: probes single addresses and finds appliances by multicast DNS and by a
// sweep of the PC's networks. Its background tasks end and are joined when it goes away.
class Scanner {
 public:
  Scanner() = default;
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  http::Client client{kRequestTimeout};
  int poolSize = kPoolSize;
  std::function<std::string(const std::string& address)> baseURL;
  // Multicast DNS: sends addresses as they are found, each once, until its window or ctx ends.
  AddressBrowse browse;
  std::function<std::vector<std::string>()> sweep;
  // The networks `sweep` comes from, for a scan's report only: what is swept is always `sweep`.
  std::function<std::vector<SweepNetwork>()> networks;
  // Runs the arp command; replaced in tests.
  CommandRunner runCommand;
  // Diagnostics: how each successful FindDevice went.
  Log log;

  base::Result<Device> ProbeAddr(const base::Context& ctx, const std::string& address) const;
  // With a recorder, every probe of the scan is counted in it (see ScanRecorder).
  DeviceStream Scan(const base::Context& ctx, std::shared_ptr<ScanRecorder> recorder = nullptr);
  base::Result<Device> FindDevice(const base::Context& ctx, const Device& want);

  // The two sources of Scan, each closing its stream when it ends.
  DeviceStream scanMDNS(const base::Context& ctx, std::shared_ptr<ScanRecorder> recorder = nullptr);
  DeviceStream scanIPs(const base::Context& ctx, std::vector<std::string> addresses,
                       std::shared_ptr<ScanRecorder> recorder = nullptr);

 private:
  // outcome, when given, says how the identity read went.
  // The sweep list in its networks: those of `networks` when they give exactly this list.
  std::vector<SweepNetwork> sweepPlan(const std::vector<std::string>& addresses) const;
  base::Result<Device> probe(const base::Context& ctx, const std::string& address,
                             ProbeOutcome* outcome = nullptr) const;
  std::optional<base::Json> getJSON(const base::Context& ctx, const std::string& url) const;
  // Probes the browse's answers as they come, skipping addresses in `tried` (and adding to it).
  std::optional<base::Result<Device>> findByBrowse(const base::Context& ctx, const Device& want,
                                                   std::set<std::string>& tried);
  std::vector<std::string> macsForIP(const base::Context& ctx, const std::string& base,
                                     const std::string& address) const;
  device::Condition conditionForIP(const base::Context& ctx, const std::string& base) const;

  // Declared last: joined before the fields its tasks read go away.
  base::TaskGroup tasks_;
};

// The scanner with the product's settings: 3 s per request, 50 workers, port 12200, the
// multicast DNS browser and the sweep of the PC's own networks (narrowing reported to log).
std::unique_ptr<Scanner> NewScanner(Log log = logToStderr);

// Identity rules of FindDevice.
bool hasIdentity(const Device& d);
bool sharesMAC(const std::vector<std::string>& a, const std::vector<std::string>& b);
bool sameDevice(const Device& want, const Device& got);

}  // namespace fixdesk::netscan
