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
  // Empty outside the bed (the test should skip), or when this namespace has a route that leads
  // out of the bed's networks (why says which): nothing may scan a real network.
  static std::optional<Bed> fromEnvironment(std::string& why);

  int count() const { return count_; }
  std::string address(int host) const { return net_ + "." + std::to_string(host); }
  std::string home(int i) const { return address(20 + i); }
  static std::string serial(int i);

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
  std::string net_, script_;
  int count_ = 0;
};

// Checks done every interval until it holds or the limit passes; its last answer. For state outside
// the process under test (a simulated appliance), which cannot be awaited.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace fixdesk::sim::testing
