#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
};

nlohmann::json toJson(const ApplianceState& s);
// Applies the members present in `patch`; fails (with the reason) on a member of the wrong type.
bool applyPatch(ApplianceState& s, const nlohmann::json& patch, std::string& error);

// The appliance's state, shared by its services and changed through the control endpoint.
class Appliance {
 public:
  explicit Appliance(ApplianceState initial) : state_(std::move(initial)) {}

  ApplianceState snapshot() const;
  bool patch(const nlohmann::json& patch, std::string& error);

  // Holds a request while a silent fault covers its path; false when the appliance stops.
  bool waitWhileSilent(const std::string& path);
  void stop();

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  ApplianceState state_;   // guarded by mu_
  bool stopping_ = false;  // guarded by mu_
};

bool faultCovers(const Fault& f, const std::string& path);

}  // namespace fixdesk::sim
