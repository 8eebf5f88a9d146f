/*
 * Turns a ScanReport into sentences for the user: the summary tells what the scan saw, the causes
 * why an appliance may be missing. explainScan builds the summary from the state, the networks and
 * the announcements, then lets three functions append to one list of causes, so their call order
 * is the order the user reads. A general closing line is added only when a finished scan leaves
 * that list empty. The report itself is only read.
 */
#include "netscan/explain.h"

#include <arpa/inet.h>

#include <cstdint>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "netscan/scan_report.h"

namespace fixdesk::netscan {
namespace {

// Only exactly 1 takes the singular, so zero reads "0 addresses".
std::string count(std::size_t n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// Returns host byte order, because the mask in contains works on the numeric value.
std::optional<std::uint32_t> parseIPv4(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

// "192.168.1.0/24" holds address.
bool contains(const std::string& network, const std::string& address) {
  // Without a slash, substr takes the whole text and the address may still parse; the test for
  // npos then refuses it before a prefix is read.
  const auto slash = network.find('/');
  auto base = parseIPv4(network.substr(0, slash));
  auto ip = parseIPv4(address);
  if (!base || !ip || slash == std::string::npos) return false;
  // Expects a number from 0 to 32 after the slash.
  const int prefix = std::stoi(network.substr(slash + 1));
  const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return (*ip & mask) == (*base & mask);
}

// An entry with an empty network has no slash and so matches no address.
bool onOwnNetwork(const ScanReport& r, const std::string& address) {
  for (const auto& n : r.networks)
    if (contains(n.network, address)) return true;
  return false;
}

// An empty network marks a sweep list. Such an entry is named without its interface, and its
// multicast flag is not reported as usable or not.
std::string networkLine(const NetworkReport& n) {
  std::string where = n.network.empty() ? std::string("The sweep list")
                      : n.narrowed      ? fmt::format("{} on {} (only {} swept)", n.network, n.interface, n.swept)
                                        : fmt::format("{} on {}", n.network, n.interface);
  const char* multicast = n.network.empty() ? "networks unknown"
                          : n.multicast     ? "multicast DNS usable"
                                            : "multicast DNS not usable";
  if (n.addresses == 0) return fmt::format("{}: no addresses to sweep; {}.", where, multicast);
  return fmt::format("{}: {} of {} probed: {}, {} something else, {} refused, {} did not answer in time; {}.", where,
                     n.probed, count(n.addresses, "address", "addresses"),
                     count(n.appliances, "appliance", "appliances"), n.others, n.refused, n.silent, multicast);
}

std::string networkList(const ScanReport& r) {
  std::vector<std::string> names;
  for (const auto& n : r.networks) names.push_back(n.network);
  return fmt::format("{}", fmt::join(names, ", "));
}

// Adds one cause for each unanswered address. The subnet is tested first, because for an address
// outside the PC's networks the probe's outcome would point at the device API instead of the
// route. In the last branch, whatever is not a refusal is worded as a timeout.
void unansweredCauses(const ScanReport& r, std::vector<std::string>& causes) {
  for (const auto& u : r.unanswered) {
    if (!onOwnNetwork(r, u.address)) {
      causes.push_back(fmt::format(
          "Another subnet: the appliance at {} announced itself by multicast DNS, but that address is outside "
          "this PC's networks ({}), so the PC cannot reach it. Give the appliance an address in one of them, or "
          "connect this PC to its network.",
          u.address, r.networks.empty() ? "none" : networkList(r)));
    } else if (u.outcome == ProbeOutcome::other) {
      causes.push_back(fmt::format(
          "Device API not answering: the appliance at {} announced itself by multicast DNS, but port 12200 gave "
          "no appliance identity. Restart the appliance and scan again.",
          u.address));
    } else {
      causes.push_back(fmt::format(
          "Device API not answering: the appliance at {} announced itself by multicast DNS, but its device API "
          "(port 12200) {}. It may still be starting up; wait a minute and scan again, or restart it.",
          u.address, u.outcome == ProbeOutcome::refused ? "refused the connection" : "did not answer in time"));
    }
  }
}

// The conditions are independent, so one network can add up to three causes.
void networkCauses(const ScanReport& r, std::vector<std::string>& causes) {
  for (const auto& n : r.networks) {
    if (n.network.empty()) continue;  // a sweep list of its own, not the PC's networks
    if (n.narrowed)
      causes.push_back(fmt::format(
          "Sweep narrowed: the network {} on {} is too large to sweep whole, so only {} around this PC was swept. "
          "An appliance elsewhere in it is found only by multicast DNS; add it by address if it is missing.",
          n.network, n.interface, n.swept));
    if (!n.multicast)
      causes.push_back(fmt::format(
          "Multicast blocked: multicast DNS could not be used on {} (the interface is down or has multicast off), "
          "so on {} appliances are found only by the sweep.",
          n.interface, n.network));
    if (n.refused > 0)
      causes.push_back(
          fmt::format("On {}, {} refused the connection to port 12200: switched on, but without a device API. If your "
                      "appliance is one of them, its device API is not running; restart it.",
                      n.network, count(n.refused, "device", "devices")));
  }
}

// All appliances found only by the sweep share one cause, so a blocked network does not repeat the
// same advice for each.
void multicastCauses(const ScanReport& r, std::vector<std::string>& causes) {
  if (r.sweepOnly.empty()) return;
  std::vector<std::string> which;
  for (const auto& s : r.sweepOnly) which.push_back(s.serial.empty() ? s.address : s.serial + " at " + s.address);
  causes.push_back(fmt::format(
      "Multicast blocked: {} answered the sweep but not multicast DNS ({}). Multicast may be blocked between "
      "them and this PC, or turned off on them; such an appliance on another subnet, or outside a narrowed "
      "sweep, would not be found at all.",
      count(r.sweepOnly.size(), "appliance", "appliances"), fmt::join(which, ", ")));
}

// Good only for telling none from some: an appliance that both answered the sweep and announced
// itself may count twice. Two from the sweep, three announced and one unanswered give 2 + 3 - 1 =
// 4. The sum is unsigned, so unanswered must not outnumber the rest.
std::size_t appliancesSeen(const ScanReport& r) {
  std::size_t n = 0;
  for (const auto& net : r.networks) n += net.appliances;
  return n + r.announced.size() - r.unanswered.size();
}

}  // namespace

ScanReading explainScan(const ScanReport& r) {
  ScanReading out;
  if (r.state == "idle") {
    // Returns before the lines below, which would otherwise describe an empty report as a result.
    out.summary.push_back("No scan has run yet.");
    return out;
  }
  if (r.state == "running") out.summary.push_back("The scan is still running; these figures are not final.");
  if (r.state == "cancelled") out.summary.push_back("The scan was cancelled; these figures are what it saw so far.");
  // While running, no networks may only mean they have not been listed yet.
  if (r.networks.empty() && r.state != "running") out.summary.push_back("This PC has no IPv4 network to sweep.");
  for (const auto& n : r.networks) out.summary.push_back(networkLine(n));
  out.summary.push_back(r.announced.empty() ? "Multicast DNS: no appliance announced itself."
                                            : fmt::format("Multicast DNS: {} announced ({}).",
                                                          count(r.announced.size(), "address", "addresses"),
                                                          fmt::join(r.announced, ", ")));

  unansweredCauses(r, out.causes);
  networkCauses(r, out.causes);
  multicastCauses(r, out.causes);
  // A running or cancelled scan gets no verdict, as its figures are incomplete. Every unanswered
  // address adds a cause, so an empty list means there is none, which is what lets the second text
  // say that all announced appliances answered.
  if (out.causes.empty() && r.state == "done") {
    out.causes.push_back(
        appliancesSeen(r) == 0
            ? "No appliance answered. Check that it is switched on and connected to the same network as this PC, "
              "then scan again, or add it by address."
            : "Nothing points to a missing appliance: every appliance that announced itself answered. One that is "
              "switched off, or on another subnet with multicast blocked, cannot be seen; add it by address.");
  }
  return out;
}

}  // namespace fixdesk::netscan
