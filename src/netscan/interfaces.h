#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace fixdesk::netscan {

// One address of an interface as the system reports it: 4 bytes for IPv4, 16 for IPv6.
struct InterfaceAddress {
  std::vector<std::uint8_t> ip;
  std::optional<std::vector<std::uint8_t>> mask;
};

struct Interface {
  std::string name;
  int index = 0;
  bool up = false;
  bool loopback = false;
  bool multicast = false;
  std::vector<InterfaceAddress> addresses;
};

// The system's interfaces in index order, each with its addresses in the order listed.
base::Result<std::vector<Interface>> listInterfaces();
using InterfaceLister = std::function<base::Result<std::vector<Interface>>()>;

// The IPv4 form of an address: 4-byte addresses and IPv4-mapped IPv6 ones.
std::optional<std::array<std::uint8_t, 4>> toIPv4(const std::vector<std::uint8_t>& ip);

std::string dottedText(std::uint32_t address);

// Multicast DNS can be used on an interface that is up, multicast-capable and has an IPv4 address.
bool multicastCapable(const Interface& iface);

}  // namespace fixdesk::netscan
