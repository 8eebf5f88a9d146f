#include <set>

#include "netscan/scanner.h"

namespace fixdesk::netscan {

const base::Error ErrNoIdentity("device has no identity to search by");
const base::Error ErrDeviceNotFound("device not found on the network");

bool hasIdentity(const Device& d) {
  return !d.Serial.empty() || !d.MACs.empty();
}

bool sharesMAC(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return false;
  std::set<std::string> known;
  for (const auto& m : a)
    if (!m.empty()) known.insert(m);
  for (const auto& m : b)
    if (known.contains(m)) return true;
  return false;
}

bool sameDevice(const Device& want, const Device& got) {
  if (!want.Serial.empty() && !got.Serial.empty()) return want.Serial == got.Serial;
  return sharesMAC(want.MACs, got.MACs);
}

base::Result<Device> Scanner::FindDevice(const base::Context& ctx, const Device& want) {
  if (!hasIdentity(want)) return base::fail(ErrNoIdentity);

  auto tryAll = [&](const std::vector<std::string>& addresses) -> std::optional<base::Result<Device>> {
    for (const auto& a : addresses) {
      if (auto err = ctx.err()) return base::fail(*err);
      auto d = probe(ctx, a);
      if (d && sameDevice(want, *d)) return d;
    }
    return std::nullopt;
  };
  if (auto r = tryAll(want.Addresses)) return *r;
  if (auto r = tryAll(browse ? browse(ctx) : std::vector<std::string>{})) return *r;

  auto [sweepCtx, cancel] = base::withCancel(ctx);
  auto stream = scanIPs(sweepCtx, sweep ? sweep() : std::vector<std::string>{});
  while (auto d = stream->recv()) {
    if (sameDevice(want, *d)) {
      cancel();
      return *d;
    }
  }
  cancel();
  if (auto err = ctx.err()) return base::fail(*err);
  return base::fail(ErrDeviceNotFound);
}

}  // namespace fixdesk::netscan
