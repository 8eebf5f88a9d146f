/*
 * Runs the address sweep and the multicast DNS browse side by side and merges the devices they
 * find into one stream. Scan starts scanIPs and scanMDNS, each a background task with its own
 * channel, and a third task forwards both into the channel the caller reads. The tasks run under
 * contexts linked to the scanner's own as well as the caller's, and each closes its channel last,
 * once nothing can send to it.
 */
#include <algorithm>
#include <thread>

#include "netscan/scanner.h"

namespace fixdesk::netscan {

DeviceStream Scanner::scanIPs(const base::Context& ctx, std::vector<std::string> addresses,
                              std::shared_ptr<ScanRecorder> recorder) {
  auto out = std::make_shared<base::Channel<Device>>();
  auto linked = std::make_shared<base::LinkedContext>(base::linkContexts(ctx, tasks_.context()));
  tasks_.spawn([this, out, linked, recorder, addresses = std::move(addresses)] {
    const base::Context& c = linked->ctx;
    base::Channel<std::size_t> jobs;  // hand-over: one address (by its place in the list) to one worker
    {
      // Declared before the feeder, so at the end of the block the feeder is joined first and the
      // workers after it, while jobs and addresses still exist.
      std::vector<std::jthread> workers;
      const int count = std::max(1, poolSize);  // no workers would stall the feeder
      workers.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        workers.emplace_back([&] {
          while (auto index = jobs.recv(c)) {
            const auto& address = addresses[*index];
            ProbeOutcome outcome{};
            auto d = probe(c, address, &outcome);
            // A probe cut short by the scan's end says nothing about the address.
            if (recorder && !c.done()) recorder->swept(*index, outcome, address, d ? d->Serial : std::string());
            if (d && !out->send(c, std::move(*d))) return;
          }
        });
      }
      std::jthread feeder([&] {
        for (std::size_t i = 0; i < addresses.size(); ++i)
          if (!jobs.send(c, i)) break;
        // Ends the workers' recv loops; without it they would wait for another index until the
        // context ends.
        jobs.close();
      });
    }
    out->close();
  });
  return out;
}

DeviceStream Scanner::scanMDNS(const base::Context& ctx, std::shared_ptr<ScanRecorder> recorder) {
  auto out = std::make_shared<base::Channel<Device>>();
  auto linked = std::make_shared<base::LinkedContext>(base::linkContexts(ctx, tasks_.context()));
  tasks_.spawn([this, out, linked, recorder] {
    const base::Context& c = linked->ctx;
    // Returns only when the browse has ended, so no announced address is probed while the window
    // is open.
    const auto addresses = collectAddresses(c, browse);
    if (recorder)
      for (const auto& a : addresses) recorder->announced(a);
    for (const auto& a : addresses) {
      if (c.done()) break;
      ProbeOutcome outcome{};
      auto d = probe(c, a, &outcome);
      if (recorder && !c.done()) recorder->browsed(a, outcome);
      if (d && !out->send(c, std::move(*d))) break;
    }
    out->close();
  });
  return out;
}

// The plan's networks are kept only if their addresses, joined in order, equal the swept list:
// networks holding {a, b} and {c} fit {a, b, c} but not {a, c, b}.
std::vector<SweepNetwork> Scanner::sweepPlan(const std::vector<std::string>& addresses) const {
  auto plan = networks ? networks() : std::vector<SweepNetwork>{};
  std::vector<std::string> listed;
  for (const auto& n : plan) listed.insert(listed.end(), n.addresses.begin(), n.addresses.end());
  // A sweep list of another making is reported as it is, without networks to put it in.
  if (listed != addresses) plan = {SweepNetwork{.interface = {}, .network = {}, .swept = {}, .addresses = addresses}};
  return plan;
}

// A device that is both swept and announced is probed and sent twice; nothing here merges the two.
DeviceStream Scanner::Scan(const base::Context& ctx, std::shared_ptr<ScanRecorder> recorder) {
  auto addresses = sweep ? sweep() : std::vector<std::string>{};
  if (recorder) recorder->plan(sweepPlan(addresses));
  auto out = std::make_shared<base::Channel<Device>>();
  auto linked = std::make_shared<base::LinkedContext>(base::linkContexts(ctx, tasks_.context()));
  auto swept = scanIPs(linked->ctx, std::move(addresses), recorder);
  auto browsed = scanMDNS(linked->ctx, recorder);
  tasks_.spawn([out, linked, swept, browsed, recorder] {
    auto forward = [&](const DeviceStream& source) {
      // Waits without a context: the source's own task closes it, also after a cancel, and that
      // ends the loop.
      while (auto d = source->recv()) {
        if (!out->send(linked->ctx, std::move(*d))) return;
      }
    };
    {
      std::jthread a(forward, swept);
      std::jthread b(forward, browsed);
    }
    // Before the stream closes, so a reader that saw its end reads the final report.
    if (recorder) recorder->finish(linked->ctx.done());
    out->close();
  });
  return out;
}

}  // namespace fixdesk::netscan
