#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/client.h"
#include "remotesupport/records.h"
#include "ssh/connector.h"

namespace fixdesk::remotesupport {

// "remote support is not enabled on this device": only a 503 answer to a status or history read.
extern const base::Error ErrRemoteSupportDisabled;

// The remote-support endpoints of the device API. Writes go from inside the appliance (curl over SSH
// to its loopback, credentials on curl's standard input); reads go from the PC over the LAN. Holds no
// state beyond its HTTP client and the address rule, so one client serves every thread.
class Client {
 public:
  Client();

  base::Result<RequestResult> Request(ssh::Connector& conn, const RequestParams& params) const;
  base::Result<void> Revoke(ssh::Connector& conn, const std::string& username, const std::string& password) const;
  base::Result<void> DeleteSession(ssh::Connector& conn, const std::string& username, const std::string& password,
                                   const std::string& sessionID) const;

  // The record comes back even on error, holding what was decoded.
  std::pair<Status, base::Result<void>> StatusFor(const std::string& address) const;
  // count 0 or less asks for 20.
  std::pair<std::vector<HistoryRecord>, base::Result<void>> HistoryFor(const std::string& address,
                                                                       std::int64_t count) const;

  // Address and path to URL: "http://%s:12200%s" unless redirected (tests point it at 127.0.0.1).
  std::function<std::string(const std::string& address, const std::string& path)> deviceURL;
  http::Client http;  // 5 s per read
};

}  // namespace fixdesk::remotesupport
