#include <algorithm>
#include <atomic>
#include <set>

#include "app/app.h"
#include "base/text.h"

namespace fixdesk::app {
namespace {

constexpr std::size_t kVersionReaders = 4;

}  // namespace

void App::StartScan() {
  auto [ctx, cancel] = base::withCancel(base::Context::background());
  auto recorder = std::make_shared<netscan::ScanRecorder>();
  recorder->plan({});  // running, even before the scanner has listed its networks
  {
    std::lock_guard lock(mu);
    if (scanCancel) scanCancel();
    scanCancel = cancel;
    scanRecorder = recorder;
  }
  registry->ClearExcept(liveOperationKeys());
  emit("scan:started", {});
  spawn([this, ctx, recorder] {
    auto linked = withAppLifetime(ctx);
    std::set<std::string> seen;
    std::vector<std::string> refresh;
    auto stream = scanner->ScanWithReport(linked.ctx, recorder);
    while (auto d = stream->recv()) {
      registry->Upsert(*d);
      const std::string key = d->Key();
      if (!key.empty()) {
        bool connected;
        {
          std::lock_guard lock(mu);
          connected = connections.contains(key);
        }
        if (connected) {
          registry->SetConnected(key, true);
          refresh.push_back(key);
        }
        seen.insert(key);
      }
      emit("scan:device-found", {base::Json(*d)});
    }
    recorder->finish(linked.ctx.done());  // for a scanner that does not count; the first finish holds
    emit("scan:done", {base::Json(seen.size())});
    if (!refresh.empty()) RefreshVersions(refresh);
  });
}

void App::CancelScan() {
  std::lock_guard lock(mu);
  if (scanCancel) {
    scanCancel();
    scanCancel = nullptr;
  }
}

netscan::ScanReport App::ScanReport() {
  std::shared_ptr<netscan::ScanRecorder> recorder;
  {
    std::lock_guard lock(mu);
    recorder = scanRecorder;
  }
  return recorder ? recorder->snapshot() : netscan::ScanReport{};
}

std::vector<device::Device> App::ListDevices() const {
  return registry->List();
}

base::Result<device::Device> App::probeAndUpsert(const std::string& address) {
  auto probed = scanner->ProbeAddr(base::Context::background(), address);
  if (!probed) return base::fail(probed.error());
  registry->Upsert(*probed);
  return *probed;
}

base::Result<device::Device> App::ConnectManual(const std::string& address) {
  auto probed = probeAndUpsert(address);
  if (!probed) return base::fail(probed.error());
  if (auto r = connect(*probed); !r) return base::fail(r.error());
  return registry->Get(probed->Key()).first;
}

base::Result<device::Device> App::AutoConnect() {
  auto s = settings();
  if (!s) return base::fail(s.error());
  auto addresses = resolve(s->defaultHostName);
  if (!addresses || addresses->empty()) return base::fail("host unreachable");
  auto probed = probeAndUpsert(addresses->front());
  if (!probed) return base::fail(probed.error());
  // Every visit to the list comes here: a download or terminal may be running on the connection.
  // The scan started beside it may have dropped the record, so the one just probed says so again
  // (that scan reads the connected devices' versions when it ends).
  if (hasLiveConn(probed->Key())) {
    markConnected(probed->Key());
  } else if (auto r = connect(*probed); !r) {
    return base::fail(r.error());
  }
  return registry->Get(probed->Key()).first;
}

// A few workers take the keys in turn: the page may name thousands, each read a round trip over SSH.
void App::RefreshVersions(const std::vector<std::string>& keys) {
  std::atomic<std::size_t> next = 0;
  base::TaskGroup group;
  for (std::size_t i = 0; i < std::min(keys.size(), kVersionReaders); ++i) {
    group.spawn([this, &keys, &next] {
      for (std::size_t k = next++; k < keys.size(); k = next++) refreshVersion(keys[k]);
    });
  }
}  // the group joins every worker

void App::RefreshVersion(const std::string& key) {
  refreshVersion(key);
}

void App::refreshVersion(const std::string& key) {
  auto version = readVersion(key);
  const bool changed = version ? registry->SetVersion(key, base::formatDecimal(*version), "")
                               : registry->SetVersion(key, "", version.error().message());
  if (!changed) return;
  if (auto [d, found] = registry->Get(key); found) emit("device:updated", {base::Json(d)});
}

void App::RefreshDeviceInfo(const std::string& key) {
  auto [record, found] = registry->Get(key);
  if (!found || record.Addresses.empty()) return;
  auto probed = scanner->ProbeAddr(base::Context::background(), record.Addresses.front());
  if (!probed) return;
  if (!registry->SetDeviceInfo(key, probed->SoftwareVersion, probed->Branch)) return;
  if (auto [d, known] = registry->Get(key); known) emit("device:updated", {base::Json(d)});
}

}  // namespace fixdesk::app
