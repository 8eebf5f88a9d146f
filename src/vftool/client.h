#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "http/client.h"
#include "ssh/connector.h"
#include "vftool/records.h"

namespace fixdesk::vftool {

// "device unreachable": device API reads that got no answer wrap it.
inline const base::Error& ErrDeviceUnreachable = http::ErrDeviceUnreachable;

// The recovery agent (on the appliance's loopback, reached by curl over SSH) and the device API's
// status reads (from the PC). Holds no state beyond its HTTP client and the address rule, so one
// client serves every thread.
class Client {
 public:
  Client();

  // Recovery agent calls, each one command through Exec (never sudo).
  base::Result<double> Version(ssh::Connector& conn) const;
  base::Result<void> Recover(ssh::Connector& conn, const std::string& branch, bool factoryReset) const;
  base::Result<LogsTask> CreateLogsTask(ssh::Connector& conn) const;
  base::Result<LogsTask> LogsTaskResult(ssh::Connector& conn, const std::string& taskID) const;

  // Device API reads. The record comes back even on error, holding what was decoded.
  std::pair<RecoveryStatus, base::Result<void>> RecoveryStatusFor(const std::string& address) const;
  std::pair<HealthCheckStatus, base::Result<void>> HealthCheckStatusFor(const std::string& address) const;
  bool Reachable(const std::string& address) const;
  // A failed read counts as not busy.
  bool IsBusy(const std::string& address) const;

  // Address and path to URL: "http://%s:12200%s" unless redirected (tests point it at 127.0.0.1).
  std::function<std::string(const std::string& address, const std::string& path)> deviceURL;
  http::Client http;  // 3 s per request
};

}  // namespace fixdesk::vftool
