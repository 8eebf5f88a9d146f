/*
 * Converts the remote-support records to and from JSON through the to_json and from_json overloads
 * that the JSON library finds by the record's type. Both directions use the same keys, so a key
 * changed in one function must change in its partner too.
 */
#include "remotesupport/records.h"

#include "base/json_fields.h"

namespace fixdesk::remotesupport {

using base::json::read;
using base::json::startDecoding;

// Writes every key even when its field is empty, so a reader finds the full set.
void to_json(base::Json& j, const RequestResult& v) {
  j = base::Json::object();
  j["session_id"] = v.SessionID;
  j["consent_expires_at"] = v.ConsentExpiresAt;
  j["send_status"] = v.SendStatus;
}

void from_json(const base::Json& j, RequestResult& v) {
  // On false the record stays as it was; a null reply ends here.
  if (!startDecoding(j)) return;
  read(j, "session_id", v.SessionID);
  read(j, "consent_expires_at", v.ConsentExpiresAt);
  read(j, "send_status", v.SendStatus);
}

void to_json(base::Json& j, const Status& v) {
  j = base::Json::object();
  j["phase"] = v.Phase;
  j["consent_active"] = v.ConsentActive;
  j["session_id"] = v.SessionID;
  j["expires_at"] = v.ExpiresAt;
  j["bytes_in"] = v.BytesIn;
  j["bytes_out"] = v.BytesOut;
}

// A value of the wrong type is an error: {"bytes_in":"many"} passes the first four reads, whose
// keys are missing, and fails at the fifth.
void from_json(const base::Json& j, Status& v) {
  if (!startDecoding(j)) return;
  read(j, "phase", v.Phase);
  read(j, "consent_active", v.ConsentActive);
  read(j, "session_id", v.SessionID);
  read(j, "expires_at", v.ExpiresAt);
  read(j, "bytes_in", v.BytesIn);
  read(j, "bytes_out", v.BytesOut);
}

void to_json(base::Json& j, const HistoryRecord& v) {
  j = base::Json::object();
  j["session_id"] = v.SessionID;
  // Status is the record's own text field here, not the struct of that name.
  j["status"] = v.Status;
  j["operator_email"] = v.OperatorEmail;
  j["closed_reason"] = v.ClosedReason;
  j["created_at"] = v.CreatedAt;
  j["bytes_in"] = v.BytesIn;
  j["bytes_out"] = v.BytesOut;
}

void from_json(const base::Json& j, HistoryRecord& v) {
  if (!startDecoding(j)) return;
  read(j, "session_id", v.SessionID);
  read(j, "status", v.Status);
  read(j, "operator_email", v.OperatorEmail);
  read(j, "closed_reason", v.ClosedReason);
  read(j, "created_at", v.CreatedAt);
  read(j, "bytes_in", v.BytesIn);
  read(j, "bytes_out", v.BytesOut);
}

}  // namespace fixdesk::remotesupport
