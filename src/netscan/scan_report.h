#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "netscan/sweep.h"

namespace fixdesk::netscan {

// How one probed address answered.
enum class ProbeOutcome {
  appliance,  // an appliance's identity
  other,      // an HTTP answer that is not an appliance's identity
  refused,    // the connection to the device API was refused
  silent,     // no answer in time (or no route to it)
};

const char* outcomeText(ProbeOutcome outcome);

// One network of the sweep and how its addresses answered.
struct NetworkReport {
  std::string interface;
  std::string network;
  std::string swept;
  bool narrowed = false;
  bool multicast = false;
  std::size_t addresses = 0;  // in the sweep list
  std::size_t probed = 0;
  std::size_t appliances = 0;
  std::size_t others = 0;
  std::size_t refused = 0;
  std::size_t silent = 0;
};

struct Sighting {
  std::string address;
  std::string serial;
};

struct UnansweredAnnouncement {
  std::string address;
  ProbeOutcome outcome = ProbeOutcome::silent;
};

// What one scan saw: kept beside the scan, never changing what it does.
struct ScanReport {
  std::string state = "idle";  // "idle" (no scan yet), "running", "done", "cancelled"
  std::vector<NetworkReport> networks;
  std::vector<std::string> announced;              // addresses multicast DNS gave, in order
  std::vector<UnansweredAnnouncement> unanswered;  // of those, the ones that gave no appliance
  std::vector<Sighting> sweepOnly;                 // appliances the sweep found that multicast DNS did not give
};

// The report with its plain-words reading ("summary", "causes").
void to_json(base::Json& j, const ScanReport& r);

// Counts a scan's probes as its workers finish them; any thread may call it at any time.
class ScanRecorder {
 public:
  // The sweep's networks; the sweep list is their addresses in this order.
  void plan(const std::vector<SweepNetwork>& networks);
  // The probe of the sweep list's entry `index`; serial only for an appliance.
  void swept(std::size_t index, ProbeOutcome outcome, const std::string& address, const std::string& serial = {});
  void announced(const std::string& address);
  void browsed(const std::string& address, ProbeOutcome outcome);
  // The first call after plan() decides the end state; later ones change nothing.
  void finish(bool cancelled);
  ScanReport snapshot() const;

 private:
  mutable std::mutex mu_;
  ScanReport report_;                      // guarded by mu_
  std::vector<std::size_t> ends_;          // guarded by mu_: where each network's addresses end in the list
  std::vector<Sighting> sweptAppliances_;  // guarded by mu_
};

}  // namespace fixdesk::netscan
