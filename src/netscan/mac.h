#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "netscan/child_process.h"

namespace fixdesk::netscan {

// Pads one-character parts of a six-part colon-separated address ("0:1b:…" → "00:1b:…").
std::string normalizeMac(std::string_view text);

// The hardware address that follows "at" or "ether" in one output of the arp command; empty when
// there is none or the entry is incomplete.
std::string macFromArpOutput(std::string_view output);

using CommandRunner = std::function<base::Result<ChildOutput>(const std::vector<std::string>&)>;

// The PC's ARP entry for the address, by the arp command; empty when none of its forms yields one.
std::string arpMac(const CommandRunner& run, const std::string& address);

}  // namespace fixdesk::netscan
