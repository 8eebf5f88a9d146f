/*
 * Turns the flat list of getifaddrs, which has one entry per interface address, into one Interface
 * per name with its addresses as raw bytes in network order. listInterfaces owns the system's list
 * while it groups the entries, and bytesOf copies each address and mask out, so the result
 * outlives that list. The other functions work on plain values and make no system calls.
 */
#include "netscan/interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace fixdesk::netscan {
namespace {

// Gives nullopt for a null pointer, as for an entry without an address or mask, and for families
// other than IPv4 and IPv6, such as link-layer entries.
std::optional<std::vector<std::uint8_t>> bytesOf(const sockaddr* sa) {
  if (sa == nullptr) return std::nullopt;
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
    return std::vector<std::uint8_t>(b, b + 4);
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
    return std::vector<std::uint8_t>(b, b + 16);
  }
  return std::nullopt;
}

struct IfaddrsDeleter {
  void operator()(ifaddrs* p) const { freeifaddrs(p); }
};

}  // namespace

base::Result<std::vector<Interface>> listInterfaces() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return base::fail(base::errorf("getifaddrs: {}", std::strerror(errno)));
  std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);

  std::vector<Interface> out;
  for (ifaddrs* a = raw; a != nullptr; a = a->ifa_next) {
    auto it = std::find_if(out.begin(), out.end(), [&](const Interface& i) { return i.name == a->ifa_name; });
    if (it == out.end()) {
      Interface iface;
      iface.name = a->ifa_name;
      iface.index = static_cast<int>(if_nametoindex(a->ifa_name));
      iface.up = (a->ifa_flags & IFF_UP) != 0;
      iface.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
      iface.multicast = (a->ifa_flags & IFF_MULTICAST) != 0;
      out.push_back(std::move(iface));
      // push_back may move the elements, so the iterator is taken anew.
      it = out.end() - 1;
    }
    auto ip = bytesOf(a->ifa_addr);
    // The interface is already in the list by now, so one without IP addresses still appears, with
    // none.
    if (!ip) continue;
    it->addresses.push_back(InterfaceAddress{.ip = std::move(*ip), .mask = bytesOf(a->ifa_netmask)});
  }
  // Stable, so interfaces with equal indexes keep the order in which the system listed them.
  std::stable_sort(out.begin(), out.end(), [](const Interface& x, const Interface& y) { return x.index < y.index; });
  return out;
}

std::optional<std::array<std::uint8_t, 4>> toIPv4(const std::vector<std::uint8_t>& ip) {
  if (ip.size() == 4) return std::array<std::uint8_t, 4>{ip[0], ip[1], ip[2], ip[3]};
  if (ip.size() != 16) return std::nullopt;
  for (int i = 0; i < 10; ++i)
    if (ip[i] != 0) return std::nullopt;
  if (ip[10] != 0xff || ip[11] != 0xff) return std::nullopt;
  return std::array<std::uint8_t, 4>{ip[12], ip[13], ip[14], ip[15]};
}

// The first octet sits in the top byte: 0x0a000005 gives 10.0.0.5.
std::string dottedText(std::uint32_t a) {
  return fmt::format("{}.{}.{}.{}", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff);
}

bool multicastCapable(const Interface& iface) {
  return iface.up && iface.multicast &&
         std::any_of(iface.addresses.begin(), iface.addresses.end(), [](const auto& a) { return a.ip.size() == 4; });
}

}  // namespace fixdesk::netscan
