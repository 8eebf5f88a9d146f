/*
 * Merges repeated sightings of an appliance through device::Registry and lays the merged records
 * out as a text table.
 */
#include "cli/scan_sightings.h"

#include <fmt/ranges.h>

#include "cli/text_table.h"

namespace fixdesk::cli {

std::optional<device::Device> ScanSightings::add(const device::Device& sighting) {
  const auto key = sighting.Key();
  // Reading the record on both sides of Upsert shows whether the sighting changed it. Comparing
  // with the sighting itself would not, as that may hold just one of several known addresses.
  auto [before, known] = seen_.Get(key);
  seen_.Upsert(sighting);
  auto [after, stored] = seen_.Get(key);
  if (!stored || (known && after == before)) return std::nullopt;
  if (!known) ++count_;
  return after;
}

std::vector<device::Device> ScanSightings::all() const {
  return seen_.List();
}

std::string scanTable(const std::vector<device::Device>& devices) {
  std::vector<std::vector<std::string>> rows{{"DEVICE", "MODEL", "ADDRESSES", "SOFTWARE", "CONDITION", "MAC"}};
  for (const auto& d : devices) {
    // Version stands in when SoftwareVersion is empty; if both are, the cell stays blank.
    rows.push_back({d.Key(), d.Model, fmt::format("{}", fmt::join(d.Addresses, " ")),
                    d.SoftwareVersion.empty() ? d.Version : d.SoftwareVersion, d.Condition, fmt::format("{}", fmt::join(d.MACs, " "))});
  }
  return alignedColumns(rows);
}

}  // namespace fixdesk::cli
