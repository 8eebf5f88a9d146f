#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "netscan/interfaces.h"
#include "netscan/log.h"

namespace fixdesk::netscan {

// Networks with more host addresses than this are swept only in the block around the PC's address.
inline constexpr std::uint64_t kMaxSweepHosts = 1024;
inline constexpr int kSweepBlockPrefix = 22;

// One IPv4 network of the PC as the sweep takes it.
struct SweepNetwork {
  std::string interface;
  std::string network;  // "192.168.1.0/24"
  // The part of it that is swept: the network itself, or the block around the PC's address.
  std::string swept;
  bool narrowed = false;
  // Whether multicast DNS can be used on the interface at all.
  bool multicast = false;
  std::vector<std::string> addresses;
};

// Adds one to the address read as a big-endian number.
void inc(std::array<std::uint8_t, 4>& address);

// The host addresses of each IPv4 network of the interfaces, one list per network, in interface
// and address order. Pure: the interface list is all it looks at; narrowing is reported to log.
std::vector<std::vector<std::string>> hostLists(const std::vector<Interface>& interfaces, const Log& log);
// The same networks with where they come from, including those too small to give any address.
std::vector<SweepNetwork> sweepNetworks(const std::vector<Interface>& interfaces, const Log& log);
std::vector<SweepNetwork> sweepNetworks(const InterfaceLister& list, const Log& log);

std::vector<std::vector<std::string>> allIPs(const InterfaceLister& list, const Log& log);
std::vector<std::string> sweepAddrs(const InterfaceLister& list, const Log& log);

}  // namespace fixdesk::netscan
