#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/context.h"
#include "netscan/interfaces.h"

namespace fixdesk::netscan {

inline constexpr std::uint16_t kMdnsPort = 5353;
inline constexpr std::array<std::uint8_t, 4> kMdnsGroup = {224, 0, 0, 251};
inline constexpr const char* kApplianceService = "_mqtt._tcp.local.";

struct BrowseOptions {
  std::string service = kApplianceService;
  base::Duration window = std::chrono::seconds(4);
  // A responder that has just started can miss a query, so it is asked again within the window.
  std::vector<base::Duration> queryAt = {std::chrono::seconds(0), std::chrono::seconds(1), std::chrono::seconds(3)};
  std::uint16_t port = kMdnsPort;
  InterfaceLister interfaces = listInterfaces;
};

// One resolved instance of the service.
struct ServiceEntry {
  std::string instance;
  std::vector<std::array<std::uint8_t, 4>> ipv4;
};

// Queries for the service on every interface that is up, multicast-capable and has an IPv4
// address, follows PTR → SRV → A (asking for what answers leave out) and sends each resolved
// instance to `out` until ctx ends. Fails without sending when no interface can join the group.
base::Result<void> browseService(const base::Context& ctx, const BrowseOptions& options,
                                 base::Channel<ServiceEntry>& out);

// Sends each IPv4 address of the service's instances to `out` once, as it is resolved, until the
// window or ctx ends; nothing when the browser cannot start. Leaves `out` open.
void browseAddresses(const base::Context& ctx, const BrowseOptions& options, base::Channel<std::string>& out);

// A source of addresses that behaves as browseAddresses does.
using AddressBrowse = std::function<void(const base::Context&, base::Channel<std::string>& out)>;

// Runs the source to its end and returns what it sent, in order.
std::vector<std::string> collectAddresses(const base::Context& ctx, const AddressBrowse& browse);

// The IPv4 addresses of the service's instances, in order of arrival, after the whole window
// (or earlier when ctx ends). Empty when the browser cannot start.
std::vector<std::string> browseMDNS(const base::Context& ctx, const BrowseOptions& options = {});

}  // namespace fixdesk::netscan
