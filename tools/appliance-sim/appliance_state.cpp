#include "appliance_state.h"

namespace fixdesk::sim {

using nlohmann::json;

nlohmann::json toJson(const ApplianceState& s) {
  json ifs = json::array();
  for (const auto& i : s.interfaces) ifs.push_back({{"code", i.code}, {"mac", i.mac}});
  return {{"serial", s.serial},
          {"model", s.model},
          {"version", s.version},
          {"tag", s.tag},
          {"interfaces", ifs},
          {"recovery_busy", s.recoveryBusy},
          {"health_busy", s.healthBusy},
          {"fault",
           {{"mode", s.fault.mode}, {"path", s.fault.path}, {"status", s.fault.status}, {"delay_ms", s.fault.delayMs}}},
          {"mdns", s.mdnsMode}};
}

bool applyPatch(ApplianceState& s, const json& patch, std::string& error) {
  if (!patch.is_object()) {
    error = "patch must be a JSON object";
    return false;
  }
  ApplianceState next = s;
  try {
    auto text = [&](const char* key, std::string& out) {
      if (patch.contains(key)) out = patch.at(key).get<std::string>();
    };
    text("serial", next.serial);
    text("model", next.model);
    text("version", next.version);
    text("tag", next.tag);
    text("mdns", next.mdnsMode);
    if (patch.contains("recovery_busy")) next.recoveryBusy = patch.at("recovery_busy").get<bool>();
    if (patch.contains("health_busy")) next.healthBusy = patch.at("health_busy").get<bool>();
    if (patch.contains("interfaces")) {
      next.interfaces.clear();
      for (const auto& i : patch.at("interfaces"))
        next.interfaces.push_back({i.at("code").get<std::string>(), i.at("mac").get<std::string>()});
    }
    if (patch.contains("fault")) {
      const auto& f = patch.at("fault");
      next.fault = Fault{};
      if (!f.is_null()) {
        next.fault.mode = f.value("mode", "");
        next.fault.path = f.value("path", "");
        next.fault.status = f.value("status", 503);
        next.fault.delayMs = f.value("delay_ms", 0);
      }
    }
  } catch (const json::exception& e) {
    error = e.what();
    return false;
  }
  static const char* const modes[] = {"", "silent", "slow", "status", "nonjson", "nodevice"};
  if (std::find(std::begin(modes), std::end(modes), next.fault.mode) == std::end(modes)) {
    error = "unknown fault mode " + next.fault.mode;
    return false;
  }
  if (next.mdnsMode != "full" && next.mdnsMode != "ptr-only" && next.mdnsMode != "off") {
    error = "unknown mdns mode " + next.mdnsMode;
    return false;
  }
  s = std::move(next);
  return true;
}

bool faultCovers(const Fault& f, const std::string& path) {
  return !f.mode.empty() && (f.path.empty() || f.path == path);
}

ApplianceState Appliance::snapshot() const {
  std::lock_guard lock(mu_);
  return state_;
}

bool Appliance::patch(const json& p, std::string& error) {
  std::lock_guard lock(mu_);
  bool ok = applyPatch(state_, p, error);
  changed_.notify_all();
  return ok;
}

bool Appliance::waitWhileSilent(const std::string& path) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return stopping_ || !(faultCovers(state_.fault, path) && state_.fault.mode == "silent"); });
  return !stopping_;
}

void Appliance::stop() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  changed_.notify_all();
}

}  // namespace fixdesk::sim
