/*
 * Turns the names from the command line into devices of the app. Serials are resolved by one
 * shared scan, then addresses are probed in parallel, and last the devices found by serial are
 * connected if asked. Each stage fills in the key or the error of the same vector, whose order
 * stays that of the names.
 */
#include "cli/locate.h"

#include <arpa/inet.h>

#include <set>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "cli/arguments.h"

namespace fixdesk::cli {
namespace {

// Runs work(i) for every index at once and waits for all.
void forEachAtOnce(const std::vector<std::size_t>& indices, const std::function<void(std::size_t)>& work) {
  // The vector's destructor joins every thread, which also keeps the reference to work valid while
  // they run.
  std::vector<std::jthread> threads;
  for (auto i : indices) threads.emplace_back([&work, i] { work(i); });
}

void findBySerial(app::App& app, EventInbox& inbox, std::vector<Located>& found) {
  std::set<std::string> wanted;
  for (const auto& d : found) {
    if (!isAddress(d.name)) wanted.insert(d.name);
  }
  if (wanted.empty()) return;
  fmt::print(stderr, "scanning the local networks for {}…\n", fmt::join(wanted, ", "));
  app.StartScan();
  // A set, so a device announced twice counts once: with two serials wanted, two answers from the
  // same one do not end the loop.
  for (std::set<std::string> seen; seen.size() < wanted.size();) {
    auto e = inbox.next();
    if (e.name == "scan:done") break;
    if (e.name != "scan:device-found" || !e.payload.is_object()) continue;
    if (auto serial = e.payload.value("serial", ""); wanted.contains(serial)) seen.insert(serial);
  }
  app.CancelScan();
  for (auto& d : found) {
    if (isAddress(d.name)) continue;
    // The registry decides, not the events seen; every serial leaves this loop with either a key
    // or an error.
    if (app.registry->Get(d.name).second) {
      d.key = d.name;
    } else {
      d.error = base::errorf("no appliance with serial {} answered in the local networks", base::quote(d.name));
    }
  }
}

// The key of the device probed at address, when the probe succeeded but the connection did not.
std::string keyAt(app::App& app, const std::string& address) {
  for (const auto& d : app.ListDevices()) {
    for (const auto& a : d.Addresses) {
      if (a == address) return d.Key();
    }
  }
  return "";
}

}  // namespace

bool isAddress(const std::string& name) {
  in_addr parsed{};
  return ::inet_pton(AF_INET, name.c_str(), &parsed) == 1;
}

std::vector<Located> locate(app::App& app, EventInbox& inbox, const std::vector<std::string>& names, bool connect) {
  std::vector<Located> found;
  for (const auto& n : names) found.push_back({.name = n, .key = "", .error = std::nullopt});
  // The scan first: it empties the registry, which would forget devices added by address.
  findBySerial(app, inbox, found);

  std::vector<std::size_t> byAddress, toConnect;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (isAddress(found[i].name)) {
      byAddress.push_back(i);
    } else if (connect && !found[i].error) {
      toConnect.push_back(i);
    }
  }
  // Each thread writes only its own element and the vector does not grow meanwhile, so no lock is
  // needed.
  forEachAtOnce(byAddress, [&](std::size_t i) {
    auto& d = found[i];
    if (auto device = app.ConnectManual(d.name); device) {
      d.key = device->Key();
    } else {
      // An empty key here means that no listed device has this address either.
      d.key = keyAt(app, d.name);
      d.error = device.error();
    }
  });
  forEachAtOnce(toConnect, [&](std::size_t i) {
    if (auto r = app.Connect(found[i].key); !r) found[i].error = r.error();
  });
  return found;
}

void reportEach(const std::vector<std::string>& names,
                const std::function<bool(app::App& app, const Located& device)>& report) {
  EventInbox inbox;
  Interrupts interrupts([] { exitNow(kExitCancelled); });
  auto app = newCliApp(inbox);
  int status = kExitSucceeded;
  for (const auto& d : locate(*app, inbox, names, true)) {
    // One failed report sets the status for good, but the remaining devices are still reported.
    if (!report(*app, d)) status = kExitFailed;
  }
  exitNow(status);
}

void printDeviceError(const Located& device) {
  fmt::print(stderr, "{}: {}\n", device.name, device.error ? device.error->message() : "not found");
}

}  // namespace fixdesk::cli
