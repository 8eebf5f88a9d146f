#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixdesk::sim {

// One text file of a log bundle: its name inside the archive and its content.
using BundleFile = std::pair<std::string, std::string>;

// Writes a gzip-compressed tar archive of the text files plus one binary file of random bytes
// (var/log/agent/metrics.bin), which is sized so the archive is about `bytes` long: random data
// does not compress, so the bundle really is that large. Written beside `path` and renamed into
// place, so a reader never sees half a bundle. Returns why it failed, or empty.
std::string writeBundle(const std::string& path, const std::vector<BundleFile>& texts, std::int64_t bytes,
                        std::uint64_t seed);

}  // namespace fixdesk::sim
