#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "logs_task.h"
#include "netconfig_state.h"
#include "recovery.h"
#include "remote_support.h"

namespace fixdesk::sim {

// A scripted misbehaviour of the device API, for one path or (path empty) for all.
struct Fault {
  std::string mode;  // "", "silent", "slow", "status", "nonjson", "nodevice"
  std::string path;
  int status = 503;
  int delayMs = 0;
};

// A request body as it arrived, kept for tests to compare with what was sent.
struct Received {
  std::string service;  // "netcfg" or "remote-support"
  std::string method;
  std::string path;
  std::string body;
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

  LogsSettings logs;
  double journalRate = 1;  // lines per second
  RemoteSupport remoteSupport;
  Netcfg netcfg;

  // What the services were sent, newest last: GET /received; patching "received": [] empties it.
  std::deque<Received> received;

  // Read-only: what the appliance is doing.
  std::optional<RecoveryRun> recovery;
  bool rebooting = false;  // a restart is due or under way
};

nlohmann::json toJson(const ApplianceState& s);
// The received request bodies, as GET /received shows them.
nlohmann::json receivedJson(const std::deque<Received>& received);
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

  // Runs f on the state under the lock: f must not block or call back into the appliance.
  template <class F>
  auto read(F&& f) const {
    std::lock_guard lock(mu_);
    return f(static_cast<const ApplianceState&>(state_));
  }
  template <class F>
  auto update(F&& f) {
    std::lock_guard lock(mu_);
    struct Notify {
      std::condition_variable& cv;
      ~Notify() { cv.notify_all(); }
    } notify{changed_};
    return f(state_);
  }
  // Keeps a request body; only the newest kReceivedKept are kept.
  void record(Received r);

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

inline constexpr std::size_t kReceivedKept = 100;

bool faultCovers(const Fault& f, const std::string& path);

}  // namespace fixdesk::sim
