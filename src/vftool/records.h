#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace fixdesk::vftool {

// Records of the device API and the recovery agent. Keys as the appliance writes them; unknown keys
// are ignored, a missing key leaves the zero value. Written on to the page with the same keys: an
// absent list as null, an absent time left out.

struct RecoveryStep {
  std::string Name;
  bool Completed = false;
  std::string Error;
  bool operator==(const RecoveryStep&) const = default;
};

struct RecoveryStatus {
  bool FactoryReset = false;
  std::string Branch;
  bool InProgress = false;
  std::optional<std::vector<RecoveryStep>> Steps;  // nullopt: absent (null)
  std::string Error;
  std::optional<std::string> StartedAt;  // RFC 3339
  std::optional<std::string> FinishedAt;
  bool operator==(const RecoveryStatus&) const = default;
};

struct Point {
  std::string Name;
  bool InProgress = false;
  bool Finished = false;
  bool OK = false;
  bool operator==(const Point&) const = default;
};

struct HealthCheckStatus {
  std::optional<std::vector<Point>> Points;
  bool InProgress = false;
  std::string Error;
  std::optional<std::string> StartedAt;
  std::optional<std::string> FinishedAt;
  bool operator==(const HealthCheckStatus&) const = default;
};

struct LogsTask {
  std::string TaskID;
  std::string Status;  // "SUCCESS" and "ERROR" end the task
  std::string FileName;
  std::string AbsoluteFileName;
  bool operator==(const LogsTask&) const = default;
};

// Decoding throws base::Json exceptions on a wrong type (a text where a boolean belongs, a time that
// is not RFC 3339); callers turn them into errors at the decode boundary.
void to_json(base::Json& j, const RecoveryStep& v);
void from_json(const base::Json& j, RecoveryStep& v);
void to_json(base::Json& j, const RecoveryStatus& v);
void from_json(const base::Json& j, RecoveryStatus& v);
void to_json(base::Json& j, const Point& v);
void from_json(const base::Json& j, Point& v);
void to_json(base::Json& j, const HealthCheckStatus& v);
void from_json(const base::Json& j, HealthCheckStatus& v);
void to_json(base::Json& j, const LogsTask& v);
void from_json(const base::Json& j, LogsTask& v);

}  // namespace fixdesk::vftool
