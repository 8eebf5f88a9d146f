/*
 * Reads one address over HTTP and turns what it answers into a Device. probe fetches /system/info
 * first and gives up there unless the document names a model; only then do macsForIP and
 * conditionForIP ask for the rest. Their failures do not fail the probe: the record then has no
 * MACs or the idle condition.
 */
#include <set>

#include <fmt/format.h>

#include "netscan/documents.h"
#include "netscan/scanner.h"

namespace fixdesk::netscan {

const base::Error ErrHostUnreachable("host unreachable");
const base::Error ErrNotAppliance("not a Velorin device");

namespace {

constexpr const char* kConditionBusy = "busy";
constexpr const char* kConditionIdle = "online_idle";

bool isWireless(const std::string& code) {
  return code.starts_with("wl");
}

// Only status 200 counts: a 503 whose body is a valid document still gives nothing.
std::optional<base::Json> jsonOf(const base::Result<http::Response>& response) {
  if (!response || response->status != 200) return std::nullopt;
  return parseFirstValue(response->body);
}

}  // namespace

std::optional<base::Json> Scanner::getJSON(const base::Context& ctx, const std::string& url) const {
  return jsonOf(client.get(ctx, url));
}

base::Result<Device> Scanner::ProbeAddr(const base::Context& ctx, const std::string& address) const {
  return probe(ctx, address);
}

base::Result<Device> Scanner::probe(const base::Context& ctx, const std::string& address, ProbeOutcome* outcome) const {
  const std::string base = baseURL(address);
  ProbeOutcome seen = ProbeOutcome::other;
  auto response = client.get(ctx, base + "/system/info");
  // A reply of the wrong kind stays other, for instance a 503 or a page that is not JSON; a named
  // model overrides it below.
  if (!response && errorIs(response.error(), http::ErrConnectionRefused))
    seen = ProbeOutcome::refused;
  else if (!response && errorIs(response.error(), http::ErrDeviceUnreachable))
    seen = ProbeOutcome::silent;
  auto doc = jsonOf(response);
  std::optional<SystemInfo> info = doc ? decodeSystemInfo(*doc) : std::nullopt;
  if (info && !info->model.empty()) seen = ProbeOutcome::appliance;
  // Written before both failure returns, so a caller learns the outcome of a failed probe too.
  if (outcome) *outcome = seen;
  if (!info) return base::fail(ErrHostUnreachable);
  if (info->model.empty()) return base::fail(ErrNotAppliance);

  Device d;
  d.Serial = info->serial;
  d.Model = info->model;
  d.Addresses = {address};
  d.MACs = macsForIP(ctx, base, address);
  d.Branch = info->tag;
  d.SoftwareVersion = info->version;
  d.SoftwareVersionDisplay = device::DisplayVersion(info->version, info->tag);
  d.Condition = conditionForIP(ctx, base);
  return d;
}

std::vector<std::string> Scanner::macsForIP(const base::Context& ctx, const std::string& base,
                                            const std::string& address) const {
  auto doc = getJSON(ctx, base + "/network/status");
  auto entries = doc ? decodeNetworkStatus(*doc) : std::nullopt;
  // An empty list that decoded is an answer and gives no MACs; arp is asked only when the document
  // is absent or unreadable.
  if (entries) {
    std::vector<std::string> macs;
    std::set<std::string> seen;
    for (const auto& e : *entries) {
      if (e.mac.empty() || isWireless(e.code)) continue;
      auto mac = normalizeMac(e.mac);
      // Duplicates are found after padding: 0:11:22:aa:bb:c and 00:11:22:aa:bb:0c make one entry,
      // at the place of the first.
      if (seen.insert(mac).second) macs.push_back(std::move(mac));
    }
    return macs;
  }
  // An address that reads as an option must not reach the command line of arp.
  if (!runCommand || address.empty() || address.front() == '-') return {};
  auto mac = arpMac(runCommand, address);
  if (mac.empty()) return {};
  return {normalizeMac(mac)};
}

device::Condition Scanner::conditionForIP(const base::Context& ctx, const std::string& base) const {
  auto recovery = getJSON(ctx, base + "/recovery/status");
  // A recovery in progress settles it, and health is not asked. A document that cannot be read
  // counts as not busy.
  if (auto busy = recovery ? decodeInProgress(*recovery) : std::nullopt; busy && *busy) return kConditionBusy;
  auto health = getJSON(ctx, base + "/health-check/status");
  if (auto busy = health ? decodeInProgress(*health) : std::nullopt; busy && *busy) return kConditionBusy;
  return kConditionIdle;
}

}  // namespace fixdesk::netscan
