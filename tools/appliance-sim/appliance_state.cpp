/*
 * Keeps the simulated appliance's state, turns it into JSON, changes it by JSON patches and
 * decides whether a recovery may start. The free functions work on a plain state value; Appliance
 * holds one behind a mutex and hands out copies. Recoveries and restarts enter the state through
 * acceptRecovery, beginRestart and endRestart rather than through patches. Requests held by a
 * silent fault sleep on a condition variable that patch and stop signal.
 */
#include "appliance_state.h"

#include <arpa/inet.h>

#include <algorithm>

#include "base/text.h"

namespace fixdesk::sim {

using nlohmann::json;

namespace {

// Names a patch may carry, besides those the logs, remote support and netcfg predicates recognise.
// A new member needs an entry here as well as code in applyPatch, or it is refused as unknown.
// "rebooting" is shown by toJson but absent here, which makes it read-only.
constexpr const char* kPatchable[] = {"serial",    "model",          "version",      "tag",
                                      "mdns",      "recovery_busy",  "health_busy",  "interfaces",
                                      "fault",     "agent_version",  "refuse",       "steps",
                                      "step_ms",   "fail_step",      "settle_ms",    "reboot_delay_ms",
                                      "reboot_ms", "return_address", "new_host_key", "journal_rate",
                                      "received"};

}  // namespace

// Bodies are bytes: the exact ones in base64, and as text where they are UTF-8.
json receivedJson(const std::deque<Received>& received) {
  json out = json::array();
  for (const auto& r : received) {
    json text = r.body;
    // Storing a string checks nothing; dump is what throws on bytes that are not UTF-8. A body of
    // the single byte 0xFF thus gives a null "body" and "/w==" as "body_base64".
    try {
      (void)text.dump();
    } catch (const json::exception&) {
      text = nullptr;
    }
    out.push_back({{"service", r.service},
                   {"method", r.method},
                   {"path", r.path},
                   {"body", text},
                   {"body_base64", base::base64Encode(r.body)}});
  }
  return out;
}

namespace {

// Accepts four-part dotted decimal only. Empty text fails too, so the caller tests for it first.
bool isIPv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

}  // namespace

// Leaves out the received requests, which receivedJson renders, and the current recovery run.
nlohmann::json toJson(const ApplianceState& s) {
  json ifs = json::array();
  for (const auto& i : s.interfaces) ifs.push_back({{"code", i.code}, {"mac", i.mac}});
  json doc = {
      {"serial", s.serial},
      {"model", s.model},
      {"version", s.version},
      {"tag", s.tag},
      {"interfaces", ifs},
      {"recovery_busy", s.recoveryBusy},
      {"health_busy", s.healthBusy},
      {"fault",
       {{"mode", s.fault.mode}, {"path", s.fault.path}, {"status", s.fault.status}, {"delay_ms", s.fault.delayMs}}},
      {"mdns", s.mdnsMode},
      {"agent_version", s.agentVersion},
      {"refuse", s.refuse},
      {"steps", s.steps},
      {"step_ms", s.stepMs},
      {"fail_step", s.failStep},
      {"settle_ms", s.settleMs},
      {"reboot_delay_ms", s.rebootDelayMs},
      {"reboot_ms", s.rebootMs},
      {"return_address", s.returnAddress},
      {"new_host_key", s.newHostKey},
      {"journal_rate", s.journalRate},
      {"rebooting", s.rebooting}};
  logsToJson(s.logs, doc);
  remoteSupportToJson(s.remoteSupport, doc);
  netcfgToJson(s.netcfg, doc);
  return doc;
}

// Applies the whole patch or nothing: on false, error holds the reason and s is unchanged. Members
// the patch does not name keep their values.
bool applyPatch(ApplianceState& s, const json& patch, std::string& error) {
  if (!patch.is_object()) {
    error = "patch must be a JSON object";
    return false;
  }
  for (const auto& [key, value] : patch.items()) {
    if (std::find_if(std::begin(kPatchable), std::end(kPatchable), [&](const char* k) { return key == k; }) ==
            std::end(kPatchable) &&
        !isLogsMember(key) && !isRemoteSupportMember(key) && !isNetcfgMember(key)) {
      error = "unknown or read-only member " + key;
      return false;
    }
  }
  // With {"model":"X","step_ms":-1} the model changes in this copy, then the negative time throws,
  // and s keeps both old values.
  ApplianceState next = s;
  // A wrong type or a missing interface field throws from get or at; the catch below turns that
  // into the error text.
  try {
    auto text = [&](const char* key, std::string& out) {
      if (patch.contains(key)) out = patch.at(key).get<std::string>();
    };
    auto millis = [&](const char* key, std::int64_t& out) {
      if (!patch.contains(key)) return;
      out = patch.at(key).get<std::int64_t>();
      if (out < 0) throw std::invalid_argument(std::string(key) + " must not be negative");
    };
    text("serial", next.serial);
    text("model", next.model);
    text("version", next.version);
    text("tag", next.tag);
    text("mdns", next.mdnsMode);
    text("refuse", next.refuse);
    text("fail_step", next.failStep);
    text("return_address", next.returnAddress);
    millis("step_ms", next.stepMs);
    millis("settle_ms", next.settleMs);
    millis("reboot_delay_ms", next.rebootDelayMs);
    millis("reboot_ms", next.rebootMs);
    if (patch.contains("recovery_busy")) next.recoveryBusy = patch.at("recovery_busy").get<bool>();
    if (patch.contains("health_busy")) next.healthBusy = patch.at("health_busy").get<bool>();
    if (patch.contains("new_host_key")) next.newHostKey = patch.at("new_host_key").get<bool>();
    if (patch.contains("steps")) next.steps = patch.at("steps").get<std::vector<std::string>>();
    if (patch.contains("agent_version")) {
      if (!patch.at("agent_version").is_number()) throw std::invalid_argument("agent_version must be a number");
      next.agentVersion = patch.at("agent_version");
    }
    if (patch.contains("interfaces")) {
      // The list is replaced as a whole, not merged by code.
      next.interfaces.clear();
      for (const auto& i : patch.at("interfaces"))
        next.interfaces.push_back({i.at("code").get<std::string>(), i.at("mac").get<std::string>()});
    }
    if (patch.contains("journal_rate")) {
      next.journalRate = patch.at("journal_rate").get<double>();
      if (next.journalRate < 0) throw std::invalid_argument("journal_rate must not be negative");
    }
    if (patch.contains("received")) {
      if (!patch.at("received").is_array() || !patch.at("received").empty())
        throw std::invalid_argument("received can only be emptied, with []");
      next.received.clear();
    }
    if (!patchLogs(next.logs, patch, error)) return false;
    if (!patchRemoteSupport(next.remoteSupport, patch, error)) return false;
    if (!patchNetcfg(next.netcfg, patch, error)) return false;
    if (patch.contains("fault")) {
      const auto& f = patch.at("fault");
      // Also replaced as a whole: {"mode":"slow"} resets path to empty, status to 503 and delay to
      // 0, whatever they were. A null fault leaves the defaults.
      next.fault = Fault{};
      if (!f.is_null()) {
        next.fault.mode = f.value("mode", "");
        next.fault.path = f.value("path", "");
        next.fault.status = f.value("status", 503);
        next.fault.delayMs = f.value("delay_ms", 0);
      }
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // From here the checks look at the resulting state, not at the patch, so they also catch new
  // values that clash with old ones.
  static const char* const modes[] = {"", "silent", "slow", "status", "nonjson", "nodevice"};
  if (std::find(std::begin(modes), std::end(modes), next.fault.mode) == std::end(modes)) {
    error = "unknown fault mode " + next.fault.mode;
    return false;
  }
  if (next.mdnsMode != "full" && next.mdnsMode != "ptr-only" && next.mdnsMode != "off") {
    error = "unknown mdns mode " + next.mdnsMode;
    return false;
  }
  if (next.refuse != "busy" && next.refuse != "always" && next.refuse != "never") {
    error = "unknown refuse mode " + next.refuse;
    return false;
  }
  // With steps a and b and fail_step b, a patch of only {"steps":["a"]} is refused; adding
  // "fail_step":"" lets it through.
  if (!next.failStep.empty() && std::find(next.steps.begin(), next.steps.end(), next.failStep) == next.steps.end()) {
    error = "fail_step " + next.failStep + " is not one of the steps";
    return false;
  }
  if (!next.returnAddress.empty() && !isIPv4(next.returnAddress)) {
    error = "return_address must be an IPv4 address or empty";
    return false;
  }
  s = std::move(next);
  return true;
}

// Returns the reason, or empty text when a recovery may start. "always" and "never" decide before
// the state is looked at, so "never" accepts a recovery even during a restart or another run. Only
// "busy" reaches the checks below.
std::string refusal(const ApplianceState& s, base::TimePoint now) {
  if (s.refuse == "always") return "recovery refused";
  if (s.refuse == "never") return "";
  if (s.rebooting) return "busy: the appliance is restarting";
  // The flag is set by patches; a real run counts as busy for as long as its progress at this
  // moment says so.
  if (s.recoveryBusy || (s.recovery && progressAt(*s.recovery, now).inProgress))
    return "busy: a recovery is in progress";
  if (s.healthBusy) return "busy: a health check is in progress";
  return "";
}

ApplianceState Appliance::snapshot() const {
  std::lock_guard lock(mu_);
  return state_;
}

bool Appliance::patch(const json& p, std::string& error) {
  std::lock_guard lock(mu_);
  bool ok = applyPatch(state_, p, error);
  // Wakes the requests in waitWhileSilent, which test the fault again and go on if it no longer
  // holds them.
  changed_.notify_all();
  return ok;
}

// The check and the start share one lock, so no other request can start a run between them. A
// refusal leaves accepted and the run counter untouched.
std::string Appliance::acceptRecovery(bool factoryReset, const std::string& branch, RecoveryRun& accepted) {
  std::lock_guard lock(mu_);
  const auto now = base::Clock::now();
  if (auto why = refusal(state_, now); !why.empty()) return why;
  // The run copies the steps, step time and failing step, so later patches do not alter a run
  // under way. Its new id lets endRestart recognise it.
  accepted = RecoveryRun{.id = ++runs_,
                         .factoryReset = factoryReset,
                         .branch = branch,
                         .steps = state_.steps,
                         .stepMs = state_.stepMs,
                         .failStep = state_.failStep,
                         .started = now,
                         .startedWall = WallClock::now(),
                         .returnedWall = std::nullopt};
  state_.recovery = accepted;
  return "";
}

// Keeps the latest kReceivedKept requests; one more drops the oldest.
void Appliance::record(Received r) {
  std::lock_guard lock(mu_);
  state_.received.push_back(std::move(r));
  while (state_.received.size() > kReceivedKept) state_.received.pop_front();
}

// Test and set happen under one lock: of two callers at once, one gets true and the other false.
// The flag stays up until endRestart.
bool Appliance::beginRestart() {
  std::lock_guard lock(mu_);
  if (state_.rebooting) return false;
  state_.rebooting = true;
  return true;
}

void Appliance::endRestart(std::optional<std::uint64_t> finished) {
  std::lock_guard lock(mu_);
  state_.rebooting = false;
  // The return time goes only to the run that this restart belongs to. If run 2 has replaced run 1
  // meanwhile, finishing 1 leaves 2 unmarked; without an id no run is marked.
  if (finished && state_.recovery && state_.recovery->id == *finished) state_.recovery->returnedWall = WallClock::now();
}

// Blocks the calling request while a silent fault covers its path. True means it may go on to
// answer, false that the simulator is stopping.
bool Appliance::waitWhileSilent(const std::string& path) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return stopping_ || !(faultCovers(state_.fault, path) && state_.fault.mode == "silent"); });
  return !stopping_;
}

void Appliance::stop() {
  std::lock_guard lock(mu_);
  // Set under the lock, so a waiter between its test and its sleep cannot miss the signal.
  stopping_ = true;
  changed_.notify_all();
}

// An empty mode means no fault, and an empty fault path covers every path. Otherwise the match is
// exact: "/ping" does not cover "/ping/".
bool faultCovers(const Fault& f, const std::string& path) {
  return !f.mode.empty() && (f.path.empty() || f.path == path);
}

}  // namespace fixdesk::sim
