#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "netscan/dns_message.h"
#include "netscan/mdns_browser.h"

namespace fixdesk::netscan {

// Instances and addresses kept for one browse: far beyond any site, small enough that a flood of
// made-up names costs little.
inline constexpr std::size_t kMaxMdnsInstances = 4096;
inline constexpr std::size_t kMaxMdnsAddressesPerHost = 16;

// What the answers of one browse told: the service's instances, their hosts (SRV) and the hosts'
// IPv4 addresses (A). Each packet costs work in proportion to its records, however many names came
// before. Names are compared without regard to case, as DNS does.
class MdnsAnswers {
 public:
  // Asks a question on the link; called for what answers left out.
  using Ask = std::function<void(const std::string& name, std::uint16_t type)>;

  MdnsAnswers(std::string service, Ask ask);

  // Takes in what the packet tells; returns the instances now resolved, or whose addresses changed.
  std::vector<ServiceEntry> take(const dns::Message& m);
  // Asks again for everything still missing: a new round of questions.
  void askMissing();

 private:
  using Addresses = std::vector<std::array<std::uint8_t, 4>>;
  void examine(const std::string& key, std::vector<ServiceEntry>& ready);

  const std::string service_;
  const Ask ask_;
  std::vector<std::string> instances_;                                     // lowered, in the order first seen
  std::unordered_map<std::string, std::string> names_;                     // lowered instance → as announced
  std::unordered_map<std::string, std::string> hosts_;                     // lowered instance → lowered host
  std::unordered_map<std::string, std::vector<std::string>> instancesOf_;  // lowered host → instances
  std::unordered_map<std::string, Addresses> addresses_;                   // lowered host
  std::unordered_map<std::string, Addresses> delivered_;                   // lowered instance
};

}  // namespace fixdesk::netscan
