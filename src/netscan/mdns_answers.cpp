/*
 * Joins the PTR, SRV and A records of one browse into service entries, even when they arrive in
 * separate packets. take stores what a packet adds and notes the instances it touched; examine
 * then either asks for the next missing record or hands the instance over. Map keys are lowered
 * names, while names_ keeps the announced spelling for entries and SRV questions. The object has
 * no lock, and ask_ is called from within take and askMissing.
 */
#include "netscan/mdns_answers.h"

#include <algorithm>
#include <cctype>

namespace fixdesk::netscan {
namespace {

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool isIN(const dns::Record& r) {
  return (r.klass & dns::kClassMask) == dns::kClassIN;
}

}  // namespace

MdnsAnswers::MdnsAnswers(std::string service, Ask ask) : service_(std::move(service)), ask_(std::move(ask)) {}

std::vector<ServiceEntry> MdnsAnswers::take(const dns::Message& m) {
  const auto sections = {&m.answers, &m.authorities, &m.additionals};
  std::vector<std::string> touched;
  // Instances first, then their hosts, then addresses, whatever order the packet has them in.
  for (const auto* section : sections) {
    for (const auto& r : *section) {
      if (!isIN(r) || r.type != dns::kTypePTR || !dns::sameName(r.name, service_)) continue;
      auto key = lowered(r.target);
      // At the limit, new instances are dropped, and so are their SRV and A records, since the
      // later passes accept only names that lead back to a known instance.
      if (names_.contains(key) || instances_.size() >= kMaxMdnsInstances) continue;
      names_.emplace(key, r.target);
      instances_.push_back(key);
      touched.push_back(std::move(key));
    }
  }
  for (const auto* section : sections) {
    for (const auto& r : *section) {
      if (!isIN(r) || r.type != dns::kTypeSRV) continue;
      auto key = lowered(r.name);
      if (!names_.contains(key)) continue;
      auto host = lowered(r.target);
      auto& known = hosts_[key];
      if (known == host) continue;
      // The instance moved to another host: later addresses of the old host must no longer touch
      // it.
      if (!known.empty()) std::erase(instancesOf_[known], key);
      known = host;
      instancesOf_[host].push_back(key);
      touched.push_back(std::move(key));
    }
  }
  for (const auto* section : sections) {
    for (const auto& r : *section) {
      if (!isIN(r) || r.type != dns::kTypeA) continue;
      const auto host = instancesOf_.find(lowered(r.name));
      // Addresses of hosts that no SRV has named are not kept. If the SRV comes in a later packet,
      // examine asks for the address again.
      if (host == instancesOf_.end()) continue;
      auto& list = addresses_[host->first];
      if (std::find(list.begin(), list.end(), r.ipv4) != list.end() || list.size() >= kMaxMdnsAddressesPerHost)
        continue;
      list.push_back(r.ipv4);
      // An instance may be listed several times here; delivered_ keeps it from being handed over
      // twice with the same addresses.
      touched.insert(touched.end(), host->second.begin(), host->second.end());
    }
  }
  std::vector<ServiceEntry> ready;
  // Examined only after all three passes, so a packet that holds every record causes no questions.
  for (const auto& key : touched) examine(key, ready);
  return ready;
}

void MdnsAnswers::askMissing() {
  // take has already handed over whatever is resolved, so this list only fills the parameter.
  std::vector<ServiceEntry> none;
  for (const auto& key : instances_) examine(key, none);
}

// Asks for what the instance still lacks, or hands it over when its addresses are new.
void MdnsAnswers::examine(const std::string& key, std::vector<ServiceEntry>& ready) {
  // Every key passed in was entered in names_ first, so at() finds it.
  const auto& name = names_.at(key);
  const auto host = hosts_.find(key);
  if (host == hosts_.end()) return ask_(name, dns::kTypeSRV);
  const auto addrs = addresses_.find(host->second);
  if (addrs == addresses_.end()) return ask_(host->second, dns::kTypeA);
  auto& sent = delivered_[key];
  if (sent == addrs->second) return;
  sent = addrs->second;
  ready.push_back(ServiceEntry{.instance = name, .ipv4 = addrs->second});
}

}  // namespace fixdesk::netscan
