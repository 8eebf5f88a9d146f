#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace fixdesk::netscan {

struct HttpResponse {
  long status = 0;
  std::string body;
};

// GET requests with one overall time limit each (connect, send, whole body), aborted at once when
// the context ends. One easy handle per request, so it is safe to share between threads.
class HttpClient {
 public:
  explicit HttpClient(base::Duration timeout = std::chrono::seconds(3)) : timeout(timeout) {}

  base::Result<HttpResponse> get(const base::Context& ctx, const std::string& url) const;

  base::Duration timeout;
  // A device that streams without end must not fill our memory.
  std::size_t maxBody = std::size_t{1} << 20;
};

}  // namespace fixdesk::netscan
