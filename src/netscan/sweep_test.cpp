/*
 * Checks which addresses a sweep visits for made-up interface lists, so the results do not depend
 * on the machine's own network. Small helpers build addresses, masks and interfaces from text and
 * prefix lengths; the tests pass them to the sweep functions and compare lists, order and log
 * lines. A table covers ordinary and excluded networks, and separate tests cover narrowing, a
 * failed interface listing, joining, the per-network details and the byte carry.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "netscan/sweep.h"

namespace fixdesk::netscan {
namespace {

// The bytes keep network order, first octet first, as inet_pton writes them. A malformed text is
// recorded as a failure but does not stop the test.
std::vector<std::uint8_t> v4(const char* text) {
  in_addr a{};
  EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
  auto* b = reinterpret_cast<std::uint8_t*>(&a);
  return {b, b + 4};
}
std::vector<std::uint8_t> v6(const char* text) {
  in6_addr a{};
  EXPECT_EQ(inet_pton(AF_INET6, text, &a), 1) << text;
  auto* b = reinterpret_cast<std::uint8_t*>(&a);
  return {b, b + 16};
}
// Sets bits from the top of each byte, so mask(22, 4) gives 255, 255, 252, 0. bits must not exceed
// length * 8, or the index runs past the vector.
std::vector<std::uint8_t> mask(int bits, int length) {
  std::vector<std::uint8_t> m(static_cast<std::size_t>(length), 0);
  for (int i = 0; i < bits; ++i) m[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return m;
}
InterfaceAddress addr4(const char* ip, int prefix) {
  return {v4(ip), mask(prefix, 4)};
}
InterfaceAddress addr6(const char* ip, int prefix) {
  return {v6(ip), mask(prefix, 16)};
}
Interface iface(const char* name, std::vector<InterfaceAddress> addresses, bool loopback = false) {
  return Interface{
      .name = name, .index = 1, .up = true, .loopback = loopback, .multicast = true, .addresses = std::move(addresses)};
}

// The default skip of -1 matches none of the non-negative numbers used here; tests pass the PC's
// own last octet to leave it out.
std::vector<std::string> range(const char* prefix, int from, int to, int skip = -1) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i)
    if (i != skip) out.push_back(std::string(prefix) + std::to_string(i));
  return out;
}

// An empty want means no list at all, not one empty list: hostLists drops networks without
// addresses.
struct Case {
  const char* name;
  std::vector<Interface> interfaces;
  std::vector<std::vector<std::string>> want;
};

TEST(HostLists, Table) {
  const Case cases[] = {
      {"/24 without the PC", {iface("eth0", {addr4("192.168.1.10", 24)})}, {range("192.168.1.", 1, 254, 10)}},
      {"/30 gives the one other host", {iface("eth0", {addr4("10.0.0.1", 30)})}, {{"10.0.0.2"}}},
      {"/31 gives nothing", {iface("eth0", {addr4("10.0.0.1", 31)})}, {}},
      {"/32 gives nothing", {iface("eth0", {addr4("10.0.0.1", 32)})}, {}},
      {"loopback gives nothing", {iface("lo", {addr4("127.0.0.1", 8), addr6("::1", 128)}, true)}, {}},
      {"multicast address gives nothing", {iface("eth0", {addr4("224.0.0.251", 24)})}, {}},
      {"IPv6 only gives nothing", {iface("eth0", {addr6("fe80::1", 64), addr6("2001:db8::5", 64)})}, {}},
      {"IPv4-mapped counts as IPv4", {iface("eth0", {addr6("::ffff:10.1.2.3", 120)})}, {range("10.1.2.", 1, 254, 3)}},
      {"no mask gives nothing", {iface("eth0", {InterfaceAddress{v4("10.1.2.3"), std::nullopt}})}, {}},
      {"two interfaces on one network give it twice",
       {iface("eth0", {addr4("10.9.0.5", 29)}), iface("eth1", {addr4("10.9.0.6", 29)})},
       {{"10.9.0.1", "10.9.0.2", "10.9.0.3", "10.9.0.4", "10.9.0.6"},
        {"10.9.0.1", "10.9.0.2", "10.9.0.3", "10.9.0.4", "10.9.0.5"}}},
      {"interfaces and addresses keep their order",
       {iface("eth0", {addr4("10.0.0.1", 30), addr4("10.0.1.1", 30)}), iface("eth1", {addr4("10.0.2.1", 30)})},
       {{"10.0.0.2"}, {"10.0.1.2"}, {"10.0.2.2"}}},
      {"link-local qualifies", {iface("eth0", {addr4("169.254.7.1", 30)})}, {{"169.254.7.2"}}},
  };
  // None of these cases narrows a network, and skipped addresses are not reported, so the log must
  // stay empty.
  for (const auto& c : cases) {
    std::vector<std::string> log;
    EXPECT_EQ(hostLists(c.interfaces, [&](const std::string& l) { log.push_back(l); }), c.want) << c.name;
    EXPECT_TRUE(log.empty()) << c.name;
  }
}

TEST(HostLists, LargeNetworksAreNarrowedToTheBlockOfThePC) {
  std::vector<std::string> log;
  auto lists = hostLists({iface("eth0", {addr4("10.20.5.7", 16)})}, [&](const std::string& l) { log.push_back(l); });
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].size(), 1023u);  // 1,024 in 10.20.4.0/22 less the PC
  EXPECT_EQ(lists[0].front(), "10.20.4.0");
  EXPECT_EQ(lists[0].back(), "10.20.7.255");
  EXPECT_EQ(std::count(lists[0].begin(), lists[0].end(), "10.20.5.7"), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "netscan: network 10.20.0.0/16 on eth0 is too large to sweep; sweeping 10.20.4.0/22 only");

  // The network's own first and last addresses stay out when the block holds them.
  lists = hostLists({iface("eth0", {addr4("10.0.0.9", 8)})}, nullptr);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].front(), "10.0.0.1");
  EXPECT_EQ(lists[0].size(), 1022u);

  // A /22 has 1,022 host addresses and is swept whole.
  log.clear();
  lists = hostLists({iface("eth0", {addr4("10.0.4.1", 22)})}, [&](const std::string& l) { log.push_back(l); });
  ASSERT_EQ(lists.size(), 1u);
  // 1,024 addresses less the PC, then less the first and last.
  EXPECT_EQ(lists[0].size(), 1021u);
  EXPECT_TRUE(log.empty());
}

TEST(AllIPs, InterfaceListFailureIsLoggedAndGivesNothing) {
  std::vector<std::string> log;
  auto lists = allIPs([] { return base::Result<std::vector<Interface>>(base::fail("no netlink")); },
                      [&](const std::string& l) { log.push_back(l); });
  EXPECT_TRUE(lists.empty());
  EXPECT_EQ(log, std::vector<std::string>{"netscan: unable to get interfaces: no netlink"});
}

TEST(SweepAddrs, ConcatenatesTheLists) {
  auto list = sweepAddrs(
      [] {
        return base::Result<std::vector<Interface>>(
            std::vector<Interface>{iface("eth0", {addr4("10.0.0.1", 30), addr4("10.0.1.1", 29)})});
      },
      nullptr);
  EXPECT_EQ(list, (std::vector<std::string>{"10.0.0.2", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5", "10.0.1.6"}));
}

TEST(SweepNetworks, SayWhereEachListComesFromAndWhatOfItIsSwept) {
  auto down = iface("eth1", {addr4("172.16.9.3", 16)});
  // An interface that is down still has its network listed and its addresses worked out; only
  // multicast is expected to turn false.
  down.up = false;
  auto nets = sweepNetworks({iface("eth0", {addr4("10.0.0.5", 24), addr4("10.9.9.9", 32)}), down}, nullptr);
  ASSERT_EQ(nets.size(), 3u);
  struct Want {
    const char *interface, *network, *swept;
    bool narrowed, multicast;
    std::size_t addresses;
  } want[] = {
      {"eth0", "10.0.0.0/24", "10.0.0.0/24", false, true, 253},
      {"eth0", "10.9.9.9/32", "10.9.9.9/32", false, true, 0},
      {"eth1", "172.16.0.0/16", "172.16.8.0/22", true, false, 1023},
  };
  for (std::size_t i = 0; i < nets.size(); ++i) {
    EXPECT_EQ(nets[i].interface, want[i].interface) << i;
    EXPECT_EQ(nets[i].network, want[i].network) << i;
    EXPECT_EQ(nets[i].swept, want[i].swept) << i;
    EXPECT_EQ(nets[i].narrowed, want[i].narrowed) << i;
    EXPECT_EQ(nets[i].multicast, want[i].multicast) << i;
    EXPECT_EQ(nets[i].addresses.size(), want[i].addresses) << i;
  }
}

TEST(Inc, CarriesTowardsTheFirstByte) {
  std::array<std::uint8_t, 4> a{10, 0, 0, 255};
  inc(a);
  EXPECT_EQ(a, (std::array<std::uint8_t, 4>{10, 0, 1, 0}));
  a = {10, 255, 255, 255};
  inc(a);
  EXPECT_EQ(a, (std::array<std::uint8_t, 4>{11, 0, 0, 0}));
  // With no byte left to carry into, the number wraps to zero.
  a = {255, 255, 255, 255};
  inc(a);
  EXPECT_EQ(a, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace fixdesk::netscan
