#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace fixdesk::http {

// "device unreachable": wrapped by every transport failure (no connection, time-out, reset, a body cut
// off), so callers can tell a device that did not answer from one that answered wrongly.
extern const base::Error ErrDeviceUnreachable;
// "device unreachable: connection refused": also wrapped when the address answered the connection
// attempt with a refusal, so a scan can tell a host without the service from no host at all.
extern const base::Error ErrConnectionRefused;

struct Response {
  long status = 0;
  std::string body;
};

// GET requests to devices with one overall time limit each (connect, send, whole body), aborted at
// once when the context ends. One easy handle per request, so it is safe to share between threads.
class Client {
 public:
  explicit Client(base::Duration timeout = std::chrono::seconds(3)) : timeout(timeout) {}

  // Transport failures read "device unreachable: <why>" (a body cut off: "device unreachable: reading
  // response: <why>"); a cancelled context gives its own error.
  base::Result<Response> get(const base::Context& ctx, const std::string& url) const;

  base::Duration timeout;
  // A device that streams without end must not fill our memory.
  std::size_t maxBody = std::size_t{1} << 20;
};

}  // namespace fixdesk::http
