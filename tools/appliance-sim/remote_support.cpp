/*
 * Models a support-access service as plain state plus a wall time handed in by the caller. At most
 * one session is current, while a newest-first list of records outlives it; a record is tied to
 * its session only by id and carries the status, engineer and byte counters. The functions that
 * answer HTTP calls begin by settling overdue sessions, so no timer is needed and an expiry takes
 * effect at the next call. The last functions change the settings and history from JSON and write
 * them back out.
 */
#include "remote_support.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/core.h>

namespace fixdesk::sim {

using nlohmann::json;
using std::chrono::milliseconds;

namespace {

// The same six keys are read by patchRemoteSupport and written by remoteSupportToJson, so a new
// key has to be added in all three places.
constexpr std::array<std::string_view, 6> kSupportMembers = {"rs_enabled",  "rs_send_status", "rs_minute_ms",
                                                      "rs_engineer", "rs_history_max", "rs_history"};
// The limit counts granted minutes, not real time: how long one lasts is set by minuteMs.
constexpr int kMaxMinutes = 24 * 60;
constexpr int kDefaultCount = 20;
// What an engaged engineer's session moves per second, for the counters.
constexpr std::int64_t kBytesInPerSecond = 1200, kBytesOutPerSecond = 5400;

// Gives null when no session is current or when its record was pruned, so callers must check. The
// pointer goes into the history vector and is invalid after an insert, erase or resize.
RsRecord* currentRecord(RemoteSupport& rs) {
  if (!rs.current) return nullptr;
  auto r = std::find_if(rs.history.begin(), rs.history.end(),
                        [&](const RsRecord& h) { return h.sessionId == rs.current->id; });
  return r == rs.history.end() ? nullptr : &*r;
}

// Brings the current session's record up to `now`.
void track(RemoteSupport& rs, WallClock::time_point now) {
  RsRecord* r = currentRecord(rs);
  if (!r) return;
  // Engagement comes from the settings, not from the session, so setting an engineer affects the
  // running session at its next refresh. Clearing it turns the status back to "awaiting" but
  // leaves the last e-mail and counters in the record.
  const bool engaged = !rs.settings.engineer.empty();
  r->status = engaged ? "active" : "awaiting";
  if (!engaged) return;
  r->operatorEmail = rs.settings.engineer;
  // The counters are computed from the session's age rather than added up, so repeated calls at
  // one time give the same result. Ten seconds after creation gives 12000 bytes in and 54000 out.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - rs.current->created).count();
  // A `now` before the creation time, as after the clock was set back, counts as zero seconds
  // instead of giving negative bytes.
  r->bytesIn = std::max<std::int64_t>(0, seconds) * kBytesInPerSecond;
  r->bytesOut = std::max<std::int64_t>(0, seconds) * kBytesOutPerSecond;
}

void close(RemoteSupport& rs, WallClock::time_point now, const std::string& reason) {
  // The last counter update has to come before the reset below, because the record is found
  // through rs.current; the status it writes is then replaced by "closed".
  track(rs, now);
  if (RsRecord* r = currentRecord(rs)) {
    r->status = "closed";
    r->closedReason = reason;
  }
  rs.current.reset();
}

void expire(RemoteSupport& rs, WallClock::time_point now) {
  // The deadline itself already counts as expired. Closing at `expires` instead of `now` stops the
  // counters at the deadline, however late the next call comes.
  if (rs.current && now >= rs.current->expires) close(rs, rs.current->expires, "expired");
  track(rs, now);
}

// Uses the keys that patchRemoteSupport reads for "rs_history", so a dumped history can be loaded
// again.
json recordJson(const RsRecord& r) {
  return {{"session_id", r.sessionId},       {"status", r.status},        {"operator_email", r.operatorEmail},
          {"closed_reason", r.closedReason}, {"created_at", r.createdAt}, {"bytes_in", r.bytesIn},
          {"bytes_out", r.bytesOut}};
}

HttpReply refused(int status, const std::string& message) {
  return HttpReply::json(status, {{"message", message}});
}

}  // namespace

HttpReply rsStatus(RemoteSupport& rs, WallClock::time_point now) {
  expire(rs, now);
  json doc = {{"phase", "idle"},  {"consent_active", false}, {"session_id", ""},
              {"expires_at", ""}, {"bytes_in", 0},           {"bytes_out", 0}};
  if (rs.current) {
    const RsRecord* r = currentRecord(rs);
    doc["phase"] = rs.settings.engineer.empty() ? "awaiting" : "active";
    doc["consent_active"] = true;
    doc["session_id"] = rs.current->id;
    doc["expires_at"] = rfc3339(rs.current->expires);
    // The record can be gone while the session lives, for example with a history limit of 0; the
    // counters then read 0.
    doc["bytes_in"] = r ? r->bytesIn : 0;
    doc["bytes_out"] = r ? r->bytesOut : 0;
  }
  return HttpReply::json(200, doc);
}

HttpReply rsHistory(RemoteSupport& rs, const std::string& count, WallClock::time_point now) {
  expire(rs, now);
  int n = kDefaultCount;
  if (!count.empty()) {
    std::size_t used = 0;
    try {
      // stoi stops at the first character that is no digit, so "5x" gives 5 with `used` at 1, and
      // the length comparison below refuses it. Text without a number and values too large throw,
      // and the zero set in the handler fails the same comparison.
      n = std::stoi(count, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != count.size() || n < 1) return HttpReply::json(400, {{"error", "count must be a positive number"}});
  }
  json list = json::array();
  for (std::size_t i = 0; i < rs.history.size() && i < static_cast<std::size_t>(n); ++i)
    list.push_back(recordJson(rs.history[i]));
  return HttpReply::json(200, list);
}

HttpReply rsRequest(RemoteSupport& rs, const json& body, WallClock::time_point now) {
  expire(rs, now);
  const auto minutes = body.find("duration_minutes");
  // The order matters: the value is converted only once it is known to exist and to be an integer,
  // so "30" and 1.5 are refused here without a throw.
  if (minutes == body.end() || !minutes->is_number_integer() || minutes->get<std::int64_t>() < 1 ||
      minutes->get<std::int64_t>() > kMaxMinutes)
    return refused(400, fmt::format("duration_minutes must be a whole number from 1 to {}", kMaxMinutes));
  // Expiry ran first, so only a session with time left blocks a new one.
  if (rs.current) return refused(409, "a support session is already active");
  // The counter is not lowered by deleting or pruning, so the ids given out do not repeat:
  // rs-0001, rs-0002 and so on. Four digits are a minimum width; number 10000 becomes rs-10000.
  RsSession session{.id = fmt::format("rs-{:04}", ++rs.count),
                    .created = now,
                    .expires = now + milliseconds(minutes->get<std::int64_t>() * rs.settings.minuteMs)};
  rs.history.insert(rs.history.begin(), RsRecord{.sessionId = session.id,
                                                 .status = "awaiting",
                                                 .operatorEmail = "",
                                                 .closedReason = "",
                                                 .createdAt = rfc3339(now),
                                                 .bytesIn = 0,
                                                 .bytesOut = 0});
  // New records go in at the front, so shrinking the vector drops the oldest ones.
  if (rs.history.size() > rs.settings.historyMax) rs.history.resize(rs.settings.historyMax);
  rs.current = session;
  // With an engineer already set, the new record becomes "active" at once instead of at the next
  // call. This needs rs.current to be assigned first.
  track(rs, now);
  return HttpReply::json(200, {{"session_id", session.id},
                               {"consent_expires_at", rfc3339(session.expires)},
                               {"send_status", rs.settings.sendStatus}});
}

HttpReply rsRevoke(RemoteSupport& rs, WallClock::time_point now) {
  // A session past its deadline is closed as "expired" here, so revoking it too late answers 404
  // and does not change the reason.
  expire(rs, now);
  if (!rs.current) return HttpReply::json(404, {{"error", "there is no active support session"}});
  close(rs, now, "revoked");
  return HttpReply::json(200, {{"revoked", true}});
}

HttpReply rsDelete(RemoteSupport& rs, const std::string& sessionId, WallClock::time_point now) {
  expire(rs, now);
  // Erasing only the record would leave the session granting access with no trace in the history,
  // so it is ended first.
  if (rs.current && rs.current->id == sessionId) close(rs, now, "revoked");
  const auto gone = std::erase_if(rs.history, [&](const RsRecord& r) { return r.sessionId == sessionId; });
  if (gone == 0) return HttpReply::json(404, {{"error", "no support session " + sessionId + " in the history"}});
  return HttpReply::json(200, {{"deleted", sessionId}});
}

bool patchRemoteSupport(RemoteSupport& rs, const json& patch, std::string& error) {
  // All changes go to a copy that replaces `rs` only at the end. A refused value, or a value of
  // the wrong type that makes get() throw, therefore leaves the state untouched.
  RemoteSupport next = rs;
  auto& s = next.settings;
  if (patch.contains("rs_enabled")) s.enabled = patch.at("rs_enabled").get<bool>();
  if (patch.contains("rs_send_status")) s.sendStatus = patch.at("rs_send_status").get<std::string>();
  if (patch.contains("rs_engineer")) s.engineer = patch.at("rs_engineer").get<std::string>();
  if (patch.contains("rs_minute_ms")) {
    // A running session keeps its deadline, which was worked out at the request; the new length
    // applies to later requests.
    s.minuteMs = patch.at("rs_minute_ms").get<std::int64_t>();
    if (s.minuteMs < 1) {
      error = "rs_minute_ms must be at least 1";
      return false;
    }
  }
  if (patch.contains("rs_history_max")) s.historyMax = patch.at("rs_history_max").get<std::size_t>();
  if (patch.contains("rs_history")) {
    next.history.clear();
    next.current.reset();  // a history set from outside holds no live session
    for (const auto& r : patch.at("rs_history"))
      next.history.push_back({.sessionId = r.value("session_id", ""),
                              .status = r.value("status", ""),
                              .operatorEmail = r.value("operator_email", ""),
                              .closedReason = r.value("closed_reason", ""),
                              .createdAt = r.value("created_at", ""),
                              .bytesIn = r.value("bytes_in", std::int64_t{0}),
                              .bytesOut = r.value("bytes_out", std::int64_t{0})});
  }
  // Runs after both members were read, so a lowered limit trims the existing history and a loaded
  // history is trimmed to the limit in force.
  if (next.history.size() > s.historyMax) next.history.resize(s.historyMax);
  rs = std::move(next);
  return true;
}

// The current session and the id counter are not written. Patching a dump back in therefore ends a
// running session, because it contains "rs_history".
void remoteSupportToJson(const RemoteSupport& rs, json& out) {
  out["rs_enabled"] = rs.settings.enabled;
  out["rs_send_status"] = rs.settings.sendStatus;
  out["rs_minute_ms"] = rs.settings.minuteMs;
  out["rs_engineer"] = rs.settings.engineer;
  out["rs_history_max"] = rs.settings.historyMax;
  json history = json::array();
  for (const auto& r : rs.history) history.push_back(recordJson(r));
  out["rs_history"] = history;
}

bool isRemoteSupportMember(const std::string& key) {
  return std::find(kSupportMembers.begin(), kSupportMembers.end(), key) != kSupportMembers.end();
}

}  // namespace fixdesk::sim
