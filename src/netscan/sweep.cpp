/*
 * Turns the PC's interface addresses into the IPv4 addresses a sweep visits. The sweepNetworks
 * overload that takes interfaces does the work: it filters the addresses, derives each network's
 * prefix, and picks either the whole network or a /22 block around the PC. The other entry points
 * read the interface list first, keep only the non-empty address lists, or join them into one. No
 * state is kept between calls, and addresses repeated across interfaces are not removed.
 */
#include "netscan/sweep.h"

#include <bit>
#include <optional>

#include <fmt/format.h>

namespace fixdesk::netscan {
namespace {

std::uint32_t toNumber(const std::array<std::uint8_t, 4>& a) {
  return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) | a[3];
}

std::optional<std::uint32_t> ipv4Mask(const InterfaceAddress& addr) {
  if (!addr.mask) return std::nullopt;
  const auto& m = *addr.mask;
  if (m.size() == 4) return toNumber({m[0], m[1], m[2], m[3]});
  if (m.size() != 16) return std::nullopt;
  for (int i = 0; i < 12; ++i)
    if (m[i] != 0xff) return std::nullopt;
  return toNumber({m[12], m[13], m[14], m[15]});
}

bool contiguous(std::uint32_t mask) {
  return std::countl_one(mask) + std::countr_zero(mask) == 32 || mask == 0;
}

// The network as listed: every address of it but the PC's own, then without the first and last.
std::vector<std::string> wholeNetwork(std::uint32_t own, std::uint32_t mask) {
  std::vector<std::string> texts;
  std::array<std::uint8_t, 4> cur{};
  const std::uint32_t network = own & mask;
  for (std::uint32_t n = network;;) {
    cur = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    if (n != own) texts.push_back(dottedText(n));
    inc(cur);
    n = toNumber(cur);
    if ((n & mask) != network) break;
  }
  if (texts.size() <= 2) return {};
  return {texts.begin() + 1, texts.end() - 1};
}

// The block around the PC's address, without the PC, the network and the broadcast address.
std::vector<std::string> narrowedNetwork(std::uint32_t own, std::uint32_t mask) {
  const std::uint32_t blockMask = ~std::uint32_t{0} << (32 - kSweepBlockPrefix);
  const std::uint32_t network = own & mask;
  const std::uint32_t broadcast = network | ~mask;
  const std::uint32_t start = own & blockMask;
  std::vector<std::string> texts;
  for (std::uint64_t n = start; n <= (start | ~blockMask); ++n) {
    auto a = static_cast<std::uint32_t>(n);
    if (a != own && a != network && a != broadcast) texts.push_back(dottedText(a));
  }
  return texts;
}

// The networks that give addresses, as lists.
std::vector<std::vector<std::string>> addressLists(std::vector<SweepNetwork> networks) {
  std::vector<std::vector<std::string>> lists;
  for (auto& n : networks)
    if (!n.addresses.empty()) lists.push_back(std::move(n.addresses));
  return lists;
}

}  // namespace

void inc(std::array<std::uint8_t, 4>& address) {
  for (int i = 3; i >= 0; --i) {
    if (++address[i] != 0) return;
  }
}

std::vector<SweepNetwork> sweepNetworks(const std::vector<Interface>& interfaces, const Log& log) {
  std::vector<SweepNetwork> networks;
  for (const auto& iface : interfaces) {
    for (const auto& addr : iface.addresses) {
      auto ip4 = toIPv4(addr.ip);
      auto mask = ipv4Mask(addr);
      if (!ip4 || !mask || !contiguous(*mask)) continue;
      const std::uint32_t own = toNumber(*ip4);
      if ((*ip4)[0] == 127 || ((*ip4)[0] & 0xf0) == 0xe0) continue;  // loopback, multicast
      const int prefix = std::popcount(*mask);
      const std::uint64_t hosts = (std::uint64_t{1} << (32 - prefix)) - 2;
      SweepNetwork n;
      n.interface = iface.name;
      n.network = fmt::format("{}/{}", dottedText(own & *mask), prefix);
      n.swept = n.network;
      n.multicast = multicastCapable(iface);
      // A /22 has 1,022 hosts and stays whole; a /21 has 2,046 and is narrowed. The prefix test is
      // needed because for a /32 the subtraction 1 - 2 wraps to a huge unsigned number.
      if (prefix < 31 && hosts > kMaxSweepHosts) {
        const std::uint32_t block = own & (~std::uint32_t{0} << (32 - kSweepBlockPrefix));
        n.swept = fmt::format("{}/{}", dottedText(block), kSweepBlockPrefix);
        n.narrowed = true;
        if (log)
          log(fmt::format("netscan: network {} on {} is too large to sweep; sweeping {} only", n.network, iface.name,
                          n.swept));
        n.addresses = narrowedNetwork(own, *mask);
      } else {
        n.addresses = wholeNetwork(own, *mask);
      }
      networks.push_back(std::move(n));
    }
  }
  return networks;
}

std::vector<std::vector<std::string>> hostLists(const std::vector<Interface>& interfaces, const Log& log) {
  return addressLists(sweepNetworks(interfaces, log));
}

std::vector<SweepNetwork> sweepNetworks(const InterfaceLister& list, const Log& log) {
  auto interfaces = list();
  // A failed listing looks to the caller like a PC without networks; only the log tells them
  // apart.
  if (!interfaces) {
    if (log) log(fmt::format("netscan: unable to get interfaces: {}", interfaces.error().message()));
    return {};
  }
  return sweepNetworks(*interfaces, log);
}

std::vector<std::vector<std::string>> allIPs(const InterfaceLister& list, const Log& log) {
  return addressLists(sweepNetworks(list, log));
}

std::vector<std::string> sweepAddrs(const InterfaceLister& list, const Log& log) {
  std::vector<std::string> out;
  for (auto& l : allIPs(list, log)) out.insert(out.end(), l.begin(), l.end());
  return out;
}

}  // namespace fixdesk::netscan
