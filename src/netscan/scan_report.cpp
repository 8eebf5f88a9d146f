/*
 * Collects what a scan's workers see into one report and turns that report into JSON. plan() lays
 * out one entry per network and must come first, since each later sweep result is credited to a
 * network by its position in the sweep list. Browse results go into separate lists, and finish()
 * fixes the end state. snapshot() then returns a copy and, for a completed scan, works out which
 * appliances only the sweep found. A single mutex guards the shared state, so results may arrive
 * from several threads in any order.
 */
#include "netscan/scan_report.h"

#include <algorithm>

#include "netscan/explain.h"

namespace fixdesk::netscan {

const char* outcomeText(ProbeOutcome outcome) {
  switch (outcome) {
    case ProbeOutcome::appliance:
      return "appliance";
    case ProbeOutcome::other:
      return "other";
    case ProbeOutcome::refused:
      return "refused";
    case ProbeOutcome::silent:
      return "silent";
  }
  // Reached only by a value outside the enum. The switch has no default label, so a compiler can
  // warn when a new outcome is not handled.
  return "silent";
}

void to_json(base::Json& j, const ScanReport& r) {
  j = base::Json::object();
  j["state"] = r.state;
  // Each list is created as an array before it is filled, so an empty one is written as [] and not
  // as null.
  j["networks"] = base::Json::array();
  for (const auto& n : r.networks) {
    j["networks"].push_back({{"interface", n.interface},
                             {"network", n.network},
                             {"swept", n.swept},
                             {"narrowed", n.narrowed},
                             {"multicast", n.multicast},
                             {"addresses", n.addresses},
                             {"probed", n.probed},
                             {"appliances", n.appliances},
                             {"others", n.others},
                             {"refused", n.refused},
                             {"silent", n.silent}});
  }
  j["announced"] = r.announced;
  j["unanswered"] = base::Json::array();
  for (const auto& u : r.unanswered)
    j["unanswered"].push_back({{"address", u.address}, {"outcome", outcomeText(u.outcome)}});
  j["sweepOnly"] = base::Json::array();
  for (const auto& s : r.sweepOnly) j["sweepOnly"].push_back({{"address", s.address}, {"serial", s.serial}});
  // Computed once, so summary and causes come from the same reading.
  const auto reading = explainScan(r);
  j["summary"] = reading.summary;
  j["causes"] = reading.causes;
}

void ScanRecorder::plan(const std::vector<SweepNetwork>& networks) {
  std::lock_guard lock(mu_);
  // Drops everything from an earlier scan, so a recorder can be used again.
  report_ = ScanReport{.state = "running", .networks = {}, .announced = {}, .unanswered = {}, .sweepOnly = {}};
  ends_.clear();
  sweptAppliances_.clear();
  // A running total: networks of 15 and 6 addresses give ends of 15 and 21.
  std::size_t end = 0;
  for (const auto& n : networks) {
    end += n.addresses.size();
    ends_.push_back(end);
    report_.networks.push_back(NetworkReport{.interface = n.interface,
                                             .network = n.network,
                                             .swept = n.swept,
                                             .narrowed = n.narrowed,
                                             .multicast = n.multicast,
                                             .addresses = n.addresses.size()});
  }
}

void ScanRecorder::swept(std::size_t index, ProbeOutcome outcome, const std::string& address,
                         const std::string& serial) {
  std::lock_guard lock(mu_);
  // Finds the first end greater than index. With ends 15 and 21, index 14 belongs to the first
  // network and index 15 to the second. A network without addresses repeats the end before it and
  // is never chosen.
  auto at = std::upper_bound(ends_.begin(), ends_.end(), index);
  // An index past the last end belongs to no planned network and is not counted.
  if (at == ends_.end()) return;
  auto& n = report_.networks[static_cast<std::size_t>(at - ends_.begin())];
  ++n.probed;
  switch (outcome) {
    case ProbeOutcome::appliance:
      ++n.appliances;
      sweptAppliances_.push_back(Sighting{.address = address, .serial = serial});
      break;
    case ProbeOutcome::other:
      ++n.others;
      break;
    case ProbeOutcome::refused:
      ++n.refused;
      break;
    case ProbeOutcome::silent:
      ++n.silent;
      break;
  }
}

void ScanRecorder::announced(const std::string& address) {
  std::lock_guard lock(mu_);
  report_.announced.push_back(address);
}

void ScanRecorder::browsed(const std::string& address, ProbeOutcome outcome) {
  // An announcement that led to an appliance needs no entry here; announced() keeps its address.
  if (outcome == ProbeOutcome::appliance) return;
  std::lock_guard lock(mu_);
  report_.unanswered.push_back(UnansweredAnnouncement{.address = address, .outcome = outcome});
}

void ScanRecorder::finish(bool cancelled) {
  std::lock_guard lock(mu_);
  // Acts only on "running", so a second call, or one before plan(), leaves the state alone.
  if (report_.state == "running") report_.state = cancelled ? "cancelled" : "done";
}

ScanReport ScanRecorder::snapshot() const {
  std::lock_guard lock(mu_);
  // sweepOnly is added to this copy and not to report_, so repeated snapshots do not pile up
  // entries.
  ScanReport r = report_;
  // Only once the browse is over does "not announced" mean anything.
  if (r.state == "done") {
    for (const auto& s : sweptAppliances_)
      if (std::find(r.announced.begin(), r.announced.end(), s.address) == r.announced.end()) r.sweepOnly.push_back(s);
  }
  return r;
}

}  // namespace fixdesk::netscan
