/*
 * Converts the device and agent records to and from JSON through the to_json and from_json
 * overloads that the JSON library finds by argument type. Reading fills an existing record field
 * by field, so when one field throws, those read before it keep their new values. Times are kept
 * as text and only checked for form, which preserves their fraction and offset exactly.
 */
#include "vftool/records.h"

#include <cctype>
#include <string_view>

#include "base/json_fields.h"
#include "base/text.h"

namespace fixdesk::vftool {
namespace {

using base::json::listOrNull;
using base::json::present;
using base::json::read;
using base::json::readList;
using base::json::startDecoding;

// Digits at s[at, at+n) as a number, or -1.
int digitsAt(std::string_view s, std::size_t at, std::size_t n) {
  // Text that is too short gives -1 just as a non-digit does, so callers can ask for any position
  // without checking the length first.
  if (at + n > s.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    // The cast matters because isdigit is undefined for negative values, which a plain char above
    // 127 can be.
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// The month must be 1 to 12, as it indexes the table. By the leap rule 2024 and 2000 have a 29
// February, while 1900 does not.
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)
bool isRFC3339(std::string_view s) {
  auto sep = [&](std::size_t at, char c) { return at < s.size() && s[at] == c; };
  const int year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
  const int hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
  // Only the year needs a test for -1 here; the range checks below reject it for the other
  // numbers.
  if (year < 0 || !sep(4, '-') || !sep(7, '-') || !sep(10, 'T') || !sep(13, ':') || !sep(16, ':')) return false;
  // The month is checked first, so daysIn is not called with one outside its table.
  if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return false;
  // A second of 60 is refused, so a leap second does not pass.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  std::size_t at = 19;
  if (sep(at, '.')) {
    // A dot needs at least one digit after it; "08:00:00.Z" fails because at has not moved past
    // first.
    const std::size_t first = ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    if (at == first) return false;
  }
  if (sep(at, 'Z')) return at + 1 == s.size();
  if (!sep(at, '+') && !sep(at, '-')) return false;
  const int offHour = digitsAt(s, at + 1, 2), offMinute = digitsAt(s, at + 4, 2);
  // The offset takes six characters and must end the text. In "2024-05-01T08:00:00.5+01:00" the
  // fraction ends at 21, and 21 + 6 is the full length of 27.
  return offHour >= 0 && offHour <= 23 && sep(at + 3, ':') && offMinute >= 0 && offMinute <= 59 && at + 6 == s.size();
}

void readTime(const base::Json& j, const char* key, std::optional<std::string>& field) {
  auto* v = present(j, key);
  if (!v) return;
  auto text = v->get<std::string>();
  // The check comes before the assignment, so a bad time leaves the field as it was. It throws the
  // same kind of error as a value of the wrong type, so callers handle both alike.
  if (!isRFC3339(text)) {
    throw base::Json::type_error::create(302, std::string(key) + ": not an RFC 3339 time: " + base::quote(text), v);
  }
  field = std::move(text);
}

void writeTime(base::Json& j, const char* key, const std::optional<std::string>& time) {
  // An unset time leaves its key out instead of writing null.
  if (time) j[key] = *time;
}

}  // namespace

void to_json(base::Json& j, const RecoveryStep& v) {
  j = base::Json::object();
  j["name"] = v.Name;
  j["completed"] = v.Completed;
  j["error"] = v.Error;
}

void from_json(const base::Json& j, RecoveryStep& v) {
  if (!startDecoding(j)) return;
  read(j, "name", v.Name);
  read(j, "completed", v.Completed);
  read(j, "error", v.Error);
}

void to_json(base::Json& j, const RecoveryStatus& v) {
  j = base::Json::object();
  j["factory_reset"] = v.FactoryReset;
  j["branch"] = v.Branch;
  j["in_progress"] = v.InProgress;
  j["steps"] = listOrNull(v.Steps);
  j["error"] = v.Error;
  writeTime(j, "started_at", v.StartedAt);
  writeTime(j, "finished_at", v.FinishedAt);
}

// The order of reads decides what survives a failure: a bad started_at leaves the five fields
// above it filled and finished_at unread.
void from_json(const base::Json& j, RecoveryStatus& v) {
  if (!startDecoding(j)) return;
  read(j, "factory_reset", v.FactoryReset);
  read(j, "branch", v.Branch);
  read(j, "in_progress", v.InProgress);
  readList(j, "steps", v.Steps);
  read(j, "error", v.Error);
  readTime(j, "started_at", v.StartedAt);
  readTime(j, "finished_at", v.FinishedAt);
}

void to_json(base::Json& j, const Point& v) {
  j = base::Json::object();
  j["name"] = v.Name;
  j["in_progress"] = v.InProgress;
  j["finished"] = v.Finished;
  // This key is in capitals, unlike the others, and the reader below looks for the same spelling.
  j["OK"] = v.OK;
}

void from_json(const base::Json& j, Point& v) {
  if (!startDecoding(j)) return;
  read(j, "name", v.Name);
  read(j, "in_progress", v.InProgress);
  read(j, "finished", v.Finished);
  read(j, "OK", v.OK);
}

void to_json(base::Json& j, const HealthCheckStatus& v) {
  j = base::Json::object();
  j["points"] = listOrNull(v.Points);
  j["in_progress"] = v.InProgress;
  j["error"] = v.Error;
  writeTime(j, "started_at", v.StartedAt);
  writeTime(j, "finished_at", v.FinishedAt);
}

void from_json(const base::Json& j, HealthCheckStatus& v) {
  if (!startDecoding(j)) return;
  readList(j, "points", v.Points);
  read(j, "in_progress", v.InProgress);
  read(j, "error", v.Error);
  readTime(j, "started_at", v.StartedAt);
  readTime(j, "finished_at", v.FinishedAt);
}

void to_json(base::Json& j, const LogsTask& v) {
  j = base::Json::object();
  j["task_id"] = v.TaskID;
  j["status"] = v.Status;
  j["file_name"] = v.FileName;
  j["absolute_file_name"] = v.AbsoluteFileName;
}

// A task still pending may lack both file names, which then keep their earlier values. A task_id
// that is a number throws, and the agent calls report that as an unexpected response.
void from_json(const base::Json& j, LogsTask& v) {
  if (!startDecoding(j)) return;
  read(j, "task_id", v.TaskID);
  read(j, "status", v.Status);
  read(j, "file_name", v.FileName);
  read(j, "absolute_file_name", v.AbsoluteFileName);
}

}  // namespace fixdesk::vftool
