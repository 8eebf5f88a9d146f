#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "appliance_state.h"

namespace fixdesk::sim {

// Advertises the appliance as an instance of "_mqtt._tcp.local." with the IPv4 addresses its
// interfaces have at the moment of each answer. Queries from port 5353 are answered by multicast
// (or unicast when they ask so), queries from other ports by unicast to the asker.
class MdnsResponder {
 public:
  MdnsResponder(Appliance& appliance, std::uint16_t port);
  ~MdnsResponder();
  MdnsResponder(const MdnsResponder&) = delete;
  MdnsResponder& operator=(const MdnsResponder&) = delete;

  // Empty when it runs, else why it could not start.
  const std::string& error() const { return error_; }

 private:
  void run(std::stop_token stop);

  Appliance& appliance_;
  const std::uint16_t port_;
  int sock_ = -1;
  int wake_ = -1;
  std::string error_;
  std::jthread thread_;
};

}  // namespace fixdesk::sim
