#include <fmt/format.h>

#include "netscan/child_process.h"
#include "netscan/interfaces.h"
#include "netscan/mdns_browser.h"
#include "netscan/scanner.h"
#include "netscan/sweep.h"

namespace fixdesk::netscan {

std::unique_ptr<Scanner> NewScanner(Log log) {
  auto s = std::make_unique<Scanner>();
  // Inserted unchanged: an IPv6 literal is not bracketed and so fails the probe.
  s->baseURL = [](const std::string& address) { return fmt::format("http://{}:{}", address, kDeviceApiPort); };
  s->browse = [](const base::Context& ctx, base::Channel<std::string>& out) { browseAddresses(ctx, {}, out); };
  s->sweep = [log] { return sweepAddrs(listInterfaces, log); };
  // Unlogged: the sweep has said what it narrowed.
  s->networks = [] { return sweepNetworks(listInterfaces, nullptr); };
  s->log = std::move(log);
  s->runCommand = [](const std::vector<std::string>& argv) {
    auto out = runChild(argv);
    // arp lives in /usr/sbin, which a user's PATH may leave out.
    if (!out && argv.front() == "arp") {
      auto fallback = argv;
      fallback.front() = "/usr/sbin/arp";
      return runChild(fallback);
    }
    return out;
  };
  return s;
}

}  // namespace fixdesk::netscan
