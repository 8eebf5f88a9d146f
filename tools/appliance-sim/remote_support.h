#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_reply.h"
#include "recovery.h"

namespace fixdesk::sim {

struct RsSettings {
  bool enabled = true;              // false: every remote-support call answers 503
  std::string sendStatus = "sent";  // what a request reports as "send_status"
  std::int64_t minuteMs = 60'000;   // how long one granted minute lasts
  std::string engineer;             // an engineer's e-mail: the current session is engaged
  std::size_t historyMax = 50;      // older records are pruned
};

// One session in the history, newest first.
struct RsRecord {
  std::string sessionId;
  std::string status;  // "awaiting", "active" (current session), "closed"
  std::string operatorEmail;
  std::string closedReason;  // "expired", "revoked"
  std::string createdAt;
  std::int64_t bytesIn = 0;
  std::int64_t bytesOut = 0;
};

// The session access is granted for, while it lasts.
struct RsSession {
  std::string id;
  WallClock::time_point created;
  WallClock::time_point expires;
};

struct RemoteSupport {
  RsSettings settings;
  std::vector<RsRecord> history;
  std::optional<RsSession> current;
  std::uint64_t count = 0;
};

// The remote-support service's answers at wall time `now`; the body is the JSON object that
// arrived, already parsed. `authorized` says whether the credentials in it passed (see
// remote_support_api). Every call first ends a session whose time ran out.
HttpReply rsStatus(RemoteSupport& rs, WallClock::time_point now);
HttpReply rsHistory(RemoteSupport& rs, const std::string& count, WallClock::time_point now);
HttpReply rsRequest(RemoteSupport& rs, const nlohmann::json& body, WallClock::time_point now);
HttpReply rsRevoke(RemoteSupport& rs, WallClock::time_point now);
HttpReply rsDelete(RemoteSupport& rs, const std::string& sessionId, WallClock::time_point now);

bool patchRemoteSupport(RemoteSupport& rs, const nlohmann::json& patch, std::string& error);
void remoteSupportToJson(const RemoteSupport& rs, nlohmann::json& out);
bool isRemoteSupportMember(const std::string& key);

}  // namespace fixdesk::sim
