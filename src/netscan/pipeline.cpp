#include <algorithm>
#include <thread>

#include "netscan/scanner.h"

namespace fixdesk::netscan {

DeviceStream Scanner::scanIPs(const base::Context& ctx, std::vector<std::string> addresses) {
  auto out = std::make_shared<base::Channel<Device>>();
  auto linked = std::make_shared<base::LinkedContext>(base::linkContexts(ctx, tasks_.context()));
  tasks_.spawn([this, out, linked, addresses = std::move(addresses)] {
    const base::Context& c = linked->ctx;
    base::Channel<std::string> jobs;  // hand-over: one address to one worker
    {
      std::vector<std::jthread> workers;
      const int count = std::max(1, poolSize);  // no workers would stall the feeder
      workers.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        workers.emplace_back([&] {
          while (auto address = jobs.recv(c)) {
            auto d = probe(c, *address);
            if (d && !out->send(c, std::move(*d))) return;
          }
        });
      }
      std::jthread feeder([&] {
        for (const auto& a : addresses)
          if (!jobs.send(c, a)) break;
        jobs.close();
      });
    }
    out->close();
  });
  return out;
}

DeviceStream Scanner::scanMDNS(const base::Context& ctx) {
  auto out = std::make_shared<base::Channel<Device>>();
  auto linked = std::make_shared<base::LinkedContext>(base::linkContexts(ctx, tasks_.context()));
  tasks_.spawn([this, out, linked] {
    const base::Context& c = linked->ctx;
    const auto addresses = collectAddresses(c, browse);
    for (const auto& a : addresses) {
      if (c.done()) break;
      auto d = probe(c, a);
      if (d && !out->send(c, std::move(*d))) break;
    }
    out->close();
  });
  return out;
}

DeviceStream Scanner::Scan(const base::Context& ctx) {
  auto addresses = sweep ? sweep() : std::vector<std::string>{};
  auto out = std::make_shared<base::Channel<Device>>();
  auto linked = std::make_shared<base::LinkedContext>(base::linkContexts(ctx, tasks_.context()));
  auto swept = scanIPs(linked->ctx, std::move(addresses));
  auto browsed = scanMDNS(linked->ctx);
  tasks_.spawn([out, linked, swept, browsed] {
    auto forward = [&](const DeviceStream& source) {
      while (auto d = source->recv()) {
        if (!out->send(linked->ctx, std::move(*d))) return;
      }
    };
    {
      std::jthread a(forward, swept);
      std::jthread b(forward, browsed);
    }
    out->close();
  });
  return out;
}

}  // namespace fixdesk::netscan
