#pragma once

#include <cstdint>
#include <string>

#include "base/json.h"

namespace fixdesk::remotesupport {

// What the application passes for a support request; not a wire record. Username and Password are
// secrets the user typed: they travel only in the request body on curl's standard input.
struct RequestParams {
  std::string RequestedBy;
  std::string Username;
  std::string Password;
  std::string Reason;
  std::int64_t DurationMinutes = 0;
};

// Records of the remote-support service, with its keys also towards the page. Times stay texts.
struct RequestResult {
  std::string SessionID;
  std::string ConsentExpiresAt;
  std::string SendStatus;  // "sent", or anything else
  bool operator==(const RequestResult&) const = default;
};

struct Status {
  std::string Phase;
  bool ConsentActive = false;
  std::string SessionID;
  std::string ExpiresAt;
  std::int64_t BytesIn = 0;
  std::int64_t BytesOut = 0;
  bool operator==(const Status&) const = default;
};

struct HistoryRecord {
  std::string SessionID;
  std::string Status;
  std::string OperatorEmail;
  std::string ClosedReason;
  std::string CreatedAt;
  std::int64_t BytesIn = 0;
  std::int64_t BytesOut = 0;
  bool operator==(const HistoryRecord&) const = default;
};

void to_json(base::Json& j, const RequestResult& v);
void from_json(const base::Json& j, RequestResult& v);
void to_json(base::Json& j, const Status& v);
void from_json(const base::Json& j, Status& v);
void to_json(base::Json& j, const HistoryRecord& v);
void from_json(const base::Json& j, HistoryRecord& v);

}  // namespace fixdesk::remotesupport
