/*
 * Holds the rules of a collection task apart from threads and HTTP: what a poll answers, how the
 * task looks as JSON and which settings a patch may change. Nothing here locks, so a caller that
 * shares a task or settings between threads must guard them.
 */
#include "logs_task.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace fixdesk::sim {

using nlohmann::json;

namespace {

// The same names appear in patchLogs and logsToJson; a new setting belongs in all three places.
constexpr std::array<std::string_view, 4> kLogsMembers = {"logs_in_progress_polls", "logs_outcome", "logs_bundle_bytes",
                                                      "logs_fault"};

}  // namespace

std::string nextStatus(LogsTask& task) {
  ++task.polls;
  const auto& s = task.settings;
  // Comes before the poll count, so a failed build ends the task even with "IN_PROGRESS" answers
  // left.
  if (!task.buildError.empty()) return "ERROR";
  // With 2 set, reads one and two answer "IN_PROGRESS" and the third can give the outcome; with 0
  // the first can.
  if (task.polls <= s.inProgressPolls) return "IN_PROGRESS";
  // A bundle still being written keeps the task running, however many polls were asked for.
  if (s.outcome != "ERROR" && !task.built) return "IN_PROGRESS";
  return s.outcome;
}

json taskDocument(const LogsTask& task, const std::string& status) {
  const bool withFile = (status == "SUCCESS" || status == "success") && task.settings.fault != "no_file";
  return {{"task_id", task.settings.fault == "no_task_id" ? "" : task.id},
          {"status", status},
          {"file_name", withFile ? task.fileName : ""},
          {"absolute_file_name", withFile ? task.path : ""}};
}

bool patchLogs(LogsSettings& s, const json& patch, std::string& error) {
  // Changes go into a copy, so a patch with one bad member, or one of a wrong type that makes get
  // throw, leaves s wholly unchanged.
  LogsSettings next = s;
  if (patch.contains("logs_in_progress_polls")) {
    next.inProgressPolls = patch.at("logs_in_progress_polls").get<int>();
    if (next.inProgressPolls < 0) return error = "logs_in_progress_polls must not be negative", false;
  }
  if (patch.contains("logs_outcome")) {
    next.outcome = patch.at("logs_outcome").get<std::string>();
    if (next.outcome != "SUCCESS" && next.outcome != "ERROR" && next.outcome != "success")
      return error = "logs_outcome must be SUCCESS, ERROR or success", false;
  }
  if (patch.contains("logs_bundle_bytes")) {
    next.bundleBytes = patch.at("logs_bundle_bytes").get<std::int64_t>();
    // Both ends are allowed: 0 and exactly kMaxBundleBytes pass.
    if (next.bundleBytes < 0 || next.bundleBytes > kMaxBundleBytes)
      return error = "logs_bundle_bytes must be 0 to " + std::to_string(kMaxBundleBytes), false;
  }
  if (patch.contains("logs_fault")) {
    next.fault = patch.at("logs_fault").get<std::string>();
    if (next.fault != "" && next.fault != "no_task_id" && next.fault != "no_file" && next.fault != "nonjson")
      return error = "unknown logs_fault " + next.fault, false;
  }
  s = std::move(next);
  return true;
}

void logsToJson(const LogsSettings& s, json& out) {
  out["logs_in_progress_polls"] = s.inProgressPolls;
  out["logs_outcome"] = s.outcome;
  out["logs_bundle_bytes"] = s.bundleBytes;
  out["logs_fault"] = s.fault;
}

bool isLogsMember(const std::string& key) {
  return std::find(kLogsMembers.begin(), kLogsMembers.end(), key) != kLogsMembers.end();
}

}  // namespace fixdesk::sim
