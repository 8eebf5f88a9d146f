#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <set>
#include <thread>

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

namespace {

constexpr const char* kSteps[] = {"known addresses", "multicast DNS", "sweep"};

// Which step found the device and what each step took up to then: a slow return shows where the
// time went. `marks` holds the start of each step reached.
std::string foundLine(const Device& d, const std::vector<base::TimePoint>& marks) {
  const auto now = base::Clock::now();
  std::string line = fmt::format("netscan: found {} at {} by {}:", d.Key(),
                                 d.Addresses.empty() ? "" : d.Addresses.front(), kSteps[marks.size() - 1]);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const auto end = i + 1 < marks.size() ? marks[i + 1] : now;
    line += fmt::format("{} {} {:.3f} s", i == 0 ? "" : ",", kSteps[i],
                        std::chrono::duration<double>(end - marks[i]).count());
  }
  return line;
}

}  // namespace

std::optional<base::Result<Device>> Scanner::findByBrowse(const base::Context& ctx, const Device& want,
                                                          std::set<std::string>& tried) {
  if (!browse) return std::nullopt;
  auto [browseCtx, stopBrowse] = base::withCancel(ctx);
  // Without a limit: the browse reads its socket only while it can hand answers over, and probing one
  // address may take seconds, so a small queue would leave later answers unread when the window ends.
  // The browse hands each address over once.
  base::Channel<std::string> answers(std::numeric_limits<std::size_t>::max());
  std::optional<base::Result<Device>> result;
  {
    std::jthread browser([&, c = browseCtx] {
      browse(c, answers);
      answers.close();
    });
    while (auto a = answers.recv()) {
      if (auto err = ctx.err()) {
        result = base::fail(*err);
        break;
      }
      if (!tried.insert(*a).second) continue;
      auto d = probe(ctx, *a);
      if (d && sameDevice(want, *d)) {
        result = std::move(d);
        break;
      }
    }
    stopBrowse();  // the rest of the window is not waited for; joined here
  }
  return result;
}

base::Result<Device> Scanner::FindDevice(const base::Context& ctx, const Device& want) {
  if (!hasIdentity(want)) return base::fail(ErrNoIdentity);
  std::vector<base::TimePoint> marks{base::Clock::now()};
  auto found = [&](Device d) -> base::Result<Device> {
    if (log) log(foundLine(d, marks));
    return d;
  };

  std::set<std::string> tried;
  for (const auto& a : want.Addresses) {
    if (auto err = ctx.err()) return base::fail(*err);
    tried.insert(a);
    auto d = probe(ctx, a);
    if (d && sameDevice(want, *d)) return found(std::move(*d));
  }

  marks.push_back(base::Clock::now());
  if (auto r = findByBrowse(ctx, want, tried)) {
    if (!*r) return *r;
    return found(std::move(**r));
  }

  marks.push_back(base::Clock::now());
  auto [sweepCtx, cancel] = base::withCancel(ctx);
  auto stream = scanIPs(sweepCtx, sweep ? sweep() : std::vector<std::string>{});
  while (auto d = stream->recv()) {
    if (sameDevice(want, *d)) {
      cancel();
      return found(std::move(*d));
    }
  }
  cancel();
  if (auto err = ctx.err()) return base::fail(*err);
  return base::fail(ErrDeviceNotFound);
}

}  // namespace fixdesk::netscan
