#include <fmt/format.h>

#include "app/app.h"
#include "base/text.h"

namespace fixdesk::app {
namespace {

using namespace std::chrono_literals;

constexpr base::Duration kAliveTimeout = 3s;

}  // namespace

base::Result<void> App::Connect(const std::string& key) {
  auto [record, found] = registry->Get(key);
  if (!found) return base::fail(fmt::format("unknown device {}", base::quote(key)));
  if (record.Addresses.empty()) return base::fail(fmt::format("device {} has no address", base::quote(key)));
  return connect(record);
}

base::Result<std::shared_ptr<ssh::Connector>> App::dialAny(const device::Device& record) {
  const std::string key = record.Key();
  if (record.Addresses.empty()) return base::fail(fmt::format("device {} has no address", base::quote(key)));
  std::optional<base::Error> first;
  for (const auto& address : record.Addresses) {
    auto conn = dial(address);
    if (conn) {
      registry->PromoteAddress(key, address);
      return conn;
    }
    if (!first) first = conn.error();
  }
  return base::fail(*first);
}

base::Result<void> App::connect(const device::Device& record) {
  auto conn = dialAny(record);
  if (!conn) return base::fail(conn.error());
  const std::string key = record.Key();
  std::shared_ptr<ssh::Connector> replaced;
  {
    std::lock_guard lock(mu);
    auto& slot = connections[key];
    replaced = std::exchange(slot, *conn);
    if (replaced) (void)replaced->Close();  // only signals: never waits under mu
  }
  markConnected(key);
  spawn([this, key] { RefreshVersions({key}); });
  return {};
}

void App::markConnected(const std::string& key) {
  registry->SetConnected(key, true);
  if (auto [d, found] = registry->Get(key); found) emit("device:updated", {base::Json(d)});
}

std::shared_ptr<ssh::Connector> App::storedConn(const std::string& key) {
  std::lock_guard lock(mu);
  auto it = connections.find(key);
  return it == connections.end() ? nullptr : it->second;
}

bool App::answers(ssh::Connector& conn) {
  auto* alive = dynamic_cast<ssh::AliveConn*>(&conn);
  return !alive || alive->Alive(kAliveTimeout);
}

bool App::hasLiveConn(const std::string& key) {
  auto stored = storedConn(key);
  return stored && answers(*stored);
}

base::Result<std::shared_ptr<ssh::Connector>> App::resolveConn(const std::string& key, bool dialIfMissing) {
  std::shared_ptr<ssh::Connector> stored = storedConn(key);
  if (stored) {
    if (answers(*stored)) return stored;
    (void)stored->Close();
  } else if (!dialIfMissing) {
    return base::fail(kErrNotConnected);
  }
  auto [record, found] = registry->Get(key);
  if (!found || record.Addresses.empty()) {
    dropConn(key, stored);
    return base::fail(kErrNotReachable);
  }
  auto conn = dialAny(record);
  if (!conn) {
    dropConn(key, stored);
    return base::fail(conn.error());
  }
  std::shared_ptr<ssh::Connector> kept = *conn;
  {
    std::lock_guard lock(mu);
    auto& slot = connections[key];
    // Another caller redialled while we did and may already run a command on its connection:
    // share that one rather than close it under them.
    if (slot && slot != stored) {
      (void)(*conn)->Close();
      kept = slot;
    } else {
      slot = kept;
    }
  }
  registry->SetConnected(key, true);
  return kept;
}

base::Result<std::shared_ptr<ssh::Connector>> App::connFor(const std::string& key) {
  return resolveConn(key, false);
}

base::Result<std::shared_ptr<ssh::Connector>> App::ensureConn(const std::string& key) {
  return resolveConn(key, true);
}

void App::dropConn(const std::string& key, const std::shared_ptr<ssh::Connector>& seen) {
  {
    std::lock_guard lock(mu);
    auto it = connections.find(key);
    // A Connect that succeeded while this caller's redial failed keeps its connection.
    if (it != connections.end() && it->second != seen) return;
    if (it != connections.end()) connections.erase(it);
  }
  if (!registry->SetConnected(key, false)) return;
  if (auto [d, found] = registry->Get(key); found) emit("device:updated", {base::Json(d)});
}

base::Result<std::shared_ptr<ssh::LiveConnector>> App::liveConnFor(const std::string& key) {
  auto conn = connFor(key);
  if (!conn) return base::fail(conn.error());
  auto live = std::dynamic_pointer_cast<ssh::LiveConnector>(*conn);
  if (!live) return base::fail(kErrNoLiveSessions);
  return live;
}

base::Result<std::string> App::ipFor(const std::string& key) const {
  auto [record, found] = registry->Get(key);
  if (!found) return base::fail("unknown device");
  if (record.Addresses.empty()) return base::fail("device has no address");
  return record.Addresses.front();
}

// After a reinstall the appliance presents a new host key: the user, having seen both fingerprints,
// forgets the recorded ones for every address of the device. Never done without being asked.
base::Result<void> App::ForgetHostKey(const std::string& key) {
  auto [record, found] = registry->Get(key);
  if (!found) return base::fail(fmt::format("unknown device {}", base::quote(key)));
  if (record.Addresses.empty()) return base::fail(fmt::format("device {} has no address", base::quote(key)));
  return forgetHostKeys(record.Addresses);
}

// What the page shows before it offers ForgetHostKey: the first address whose key is not the recorded
// one, with both fingerprints. Addresses that cannot be met are passed over; the first such error is
// returned only when no address could be checked.
base::Result<std::optional<ssh::HostKeyChange>> App::HostKeyChange(const std::string& key) {
  auto [record, found] = registry->Get(key);
  if (!found) return base::fail(fmt::format("unknown device {}", base::quote(key)));
  if (record.Addresses.empty()) return base::fail(fmt::format("device {} has no address", base::quote(key)));
  std::optional<base::Error> first;
  bool checked = false;
  for (const auto& address : record.Addresses) {
    auto change = checkHostKey(address);
    if (!change) {
      if (!first) first = change.error();
      continue;
    }
    if (*change) return change;
    checked = true;
  }
  if (!checked) return base::fail(*first);
  return std::nullopt;
}

}  // namespace fixdesk::app
