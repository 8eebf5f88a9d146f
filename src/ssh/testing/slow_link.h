#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "base/unique_fd.h"

namespace fixdesk::ssh::testing {

// Carries one connection to a server on 127.0.0.1, passing on what the server sends at most
// bytesPerTick every 10 ms, as a slow link would: whatever the server says waits behind the data
// already on its way.
class SlowLink {
 public:
  static base::Result<std::unique_ptr<SlowLink>> start(int serverPort, std::size_t bytesPerTick);
  ~SlowLink();
  SlowLink(const SlowLink&) = delete;
  SlowLink& operator=(const SlowLink&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  SlowLink(base::UniqueFd listener, int port, std::size_t bytesPerTick, int serverPort);
  void run(int serverPort);

  base::UniqueFd listener_;
  int port_ = 0;
  const std::size_t bytesPerTick_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace fixdesk::ssh::testing
