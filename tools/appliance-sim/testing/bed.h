#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace fixdesk::sim::testing {

// The simulated appliance LAN as `scripts/lan exec` describes it to a test started inside its PC
// namespace. Appliance i (from 1) is at NET.(20+i) with serial SN-000i.
class Bed {
 public:
  // Empty outside the bed: the test should skip.
  static std::optional<Bed> fromEnvironment();
  inline static const char* kNotInBed = "not in the test bed: run through scripts/lan exec";
  // False (why says which) when this namespace has a route that leads out of the bed's networks
  // (a second check beside the one of scripts/lan): nothing may scan a real network.
  bool onlyBedRoutes(std::string& why) const;

  int count() const { return count_; }
  const std::string& net() const { return net_; }  // "10.77.0"
  // The appliance only multicast DNS can find (on a link of its own), or empty.
  const std::string& hidden() const { return hidden_; }
  std::string address(int host) const { return net_ + "." + std::to_string(host); }
  std::string home(int i) const { return address(20 + i); }
  static std::string serial(int i);
  static std::string mac(int i);  // of eth0

  // Runs scripts/lan with these arguments; its standard output without the trailing newline, or
  // nothing (and a test failure) when it fails.
  std::string lan(std::vector<std::string> args) const;
  // Appliance i's state after applying the patch ("{}" reads it).
  base::Json ctl(int i, const std::string& patch) const;
  // Appliance i's state, to be put back with restore() once a test changed it.
  std::string save(int i) const;
  // Home address and saved state again, once any restart under way is over.
  void restore(int i, const std::string& saved) const;

  // A device API read from the PC: the body of a 200 answer, nothing when the appliance is silent.
  static std::optional<base::Json> get(const std::string& address, const std::string& path);
  // The host key appliance at address presents, as ssh-keyscan prints it; empty when silent.
  static std::string hostKey(const std::string& address);

 private:
  std::string net_, hidden_, script_;
  int count_ = 0;
};

// Checks done every interval until it holds or the limit passes; its last answer. For state outside
// the process under test (a simulated appliance), which cannot be awaited.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace fixdesk::sim::testing
