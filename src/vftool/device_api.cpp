#include <fmt/format.h>

#include <chrono>

#include "base/context.h"
#include "base/json.h"
#include "base/json_parse.h"
#include "vftool/client.h"

namespace fixdesk::vftool {
namespace {

constexpr int kDeviceAPIPort = 12200;
constexpr auto kDeviceRequestLimit = std::chrono::seconds(3);

// The client's transport failures already read "device unreachable: <why>" or "device unreachable:
// reading response: <why>" and wrap ErrDeviceUnreachable, so they pass through as they are.
template <typename T>
base::Result<void> getJSON(const http::Client& client, const std::string& url, T& dest) {
  auto reply = client.get(base::Context::background(), url);
  if (!reply) return base::fail(reply.error());
  if (reply->status != 200) return base::fail(fmt::format("device returned status {}", reply->status));
  // Decoded in place, so the caller keeps whatever was read before a failure.
  if (auto r = base::decodeJson(reply->body, dest); !r) {
    return base::fail(base::Error::wrap("unparseable device response: %w", r.error()));
  }
  return {};
}

}  // namespace

Client::Client()
    : deviceURL([](const std::string& address, const std::string& path) {
        return fmt::format("http://{}:{}{}", address, kDeviceAPIPort, path);
      }),
      http(kDeviceRequestLimit) {}

std::pair<RecoveryStatus, base::Result<void>> Client::RecoveryStatusFor(const std::string& address) const {
  RecoveryStatus status;
  auto result = getJSON(http, deviceURL(address, "/recovery/status"), status);
  return {std::move(status), std::move(result)};
}

std::pair<HealthCheckStatus, base::Result<void>> Client::HealthCheckStatusFor(const std::string& address) const {
  HealthCheckStatus status;
  auto result = getJSON(http, deviceURL(address, "/health-check/status"), status);
  return {std::move(status), std::move(result)};
}

bool Client::Reachable(const std::string& address) const {
  auto reply = http.get(base::Context::background(), deviceURL(address, "/system/info"));
  return reply && reply->status == 200;
}

bool Client::IsBusy(const std::string& address) const {
  if (auto [recovery, err] = RecoveryStatusFor(address); err && recovery.InProgress) return true;
  auto [health, err] = HealthCheckStatusFor(address);
  return err && health.InProgress;
}

}  // namespace fixdesk::vftool
