#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recovery.h"

namespace fixdesk::sim {

// A scripted misbehaviour of the device API, for one path or (path empty) for all.
struct Fault {
  std::string mode;  // "", "silent", "slow", "status", "nonjson", "nodevice"
  std::string path;
  int status = 503;
  int delayMs = 0;
};

struct NetInterface {
  std::string code;
  std::string mac;
};

struct ApplianceState {
  std::string serial = "SN-0001";
  std::string model = "Velorin V1";
  std::string version = "4.2.0-3-x";
  std::string tag = "master";
  std::vector<NetInterface> interfaces;
  bool recoveryBusy = false;
  bool healthBusy = false;
  Fault fault;
  std::string mdnsMode = "full";  // "full", "ptr-only" (answers leave out SRV and A), "off"

  // The recovery agent and the appliance's restarts; times in milliseconds.
  nlohmann::json agentVersion = 3;
  std::string refuse = "busy";  // "busy", "always", "never"
  std::vector<std::string> steps = {"download", "install", "configure"};
  std::int64_t stepMs = 1000;
  std::string failStep;
  std::int64_t settleMs = 2000;  // factory reset: from the last step to the restart
  std::int64_t rebootDelayMs = 500;
  std::int64_t rebootMs = 3000;
  std::string returnAddress;  // the address after each restart; empty keeps it
  bool newHostKey = true;     // a factory reset makes a new SSH host key

  // Read-only: what the appliance is doing.
  std::optional<RecoveryRun> recovery;
  bool rebooting = false;  // a restart is due or under way
};

nlohmann::json toJson(const ApplianceState& s);
// Applies the members present in `patch`; fails (with the reason) on an unknown member or one of
// the wrong type or value.
bool applyPatch(ApplianceState& s, const nlohmann::json& patch, std::string& error);

// Why the agent refuses a recovery now, or empty when it accepts one.
std::string refusal(const ApplianceState& s, base::TimePoint now);

// The appliance's state, shared by its services and changed through the control endpoint.
class Appliance {
 public:
  explicit Appliance(ApplianceState initial) : state_(std::move(initial)) {}

  ApplianceState snapshot() const;
  bool patch(const nlohmann::json& patch, std::string& error);

  // Starts a recovery unless the agent refuses it (returns why).
  std::string acceptRecovery(bool factoryReset, const std::string& branch, RecoveryRun& accepted);
  // Marks a restart as due; false when one already is.
  bool beginRestart();
  // The appliance is back; a factory reset of run `finished` (if any) is over.
  void endRestart(std::optional<std::uint64_t> finished);

  // Holds a request while a silent fault covers its path; false when the appliance stops.
  bool waitWhileSilent(const std::string& path);
  void stop();

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  ApplianceState state_;    // guarded by mu_
  bool stopping_ = false;   // guarded by mu_
  std::uint64_t runs_ = 0;  // guarded by mu_
};

bool faultCovers(const Fault& f, const std::string& path);

}  // namespace fixdesk::sim
