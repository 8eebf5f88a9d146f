/*
 * Reads a hardware address out of the arp command's text and pads short address parts. arpMac runs
 * the command through the given runner and leaves the parsing to macFromArpOutput; neither pads,
 * so a caller who needs two-digit parts passes the result through normalizeMac.
 */
#include "netscan/mac.h"

#include <sstream>

namespace fixdesk::netscan {

std::string normalizeMac(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto colon = text.find(':', start);
    // With no further colon, npos as the count takes the rest of the text.
    parts.emplace_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 6) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ':';
    if (parts[i].size() == 1) out += '0';
    out += parts[i];
  }
  return out;
}

std::string macFromArpOutput(std::string_view output) {
  std::istringstream in{std::string(output)};
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(std::move(f));
  // The bound on i + 1 keeps the word after the keyword inside the list, also when the output is
  // empty.
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    if (fields[i] != "at" && fields[i] != "ether") continue;
    const auto& next = fields[i + 1];
    if (next == "(incomplete)" || next == "incomplete") return {};
    return next;
  }
  return {};
}

std::string arpMac(const CommandRunner& run, const std::string& address) {
  const std::vector<std::vector<std::string>> forms = {
      {"arp", "-n", address},
      {"arp", address},
      {"arp", "-a", address},
  };
  // A form that cannot be run, exits non-zero or yields no address just leads to the next one.
  for (const auto& argv : forms) {
    auto out = run(argv);
    if (!out || out->exitStatus != 0) continue;
    if (auto mac = macFromArpOutput(out->stdoutText); !mac.empty()) return mac;
  }
  return {};
}

}  // namespace fixdesk::netscan
