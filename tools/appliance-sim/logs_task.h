#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace fixdesk::sim {

inline constexpr std::int64_t kMaxBundleBytes = 100 * 1024 * 1024;

// How the recovery agent's log collection behaves; fixed for a task when it is created.
struct LogsSettings {
  int inProgressPolls = 2;          // result reads that answer "IN_PROGRESS" before the end
  std::string outcome = "SUCCESS";  // "SUCCESS", "ERROR", or "success" (an end the PC must not take)
  std::int64_t bundleBytes = 2 * 1024 * 1024;
  std::string fault;  // "", "no_task_id", "no_file" (success without a path), "nonjson"
};

// One collection task of the agent.
struct LogsTask {
  std::string id;
  LogsSettings settings;
  std::string fileName;
  std::string path;  // where the bundle is (or will be) on the appliance
  int polls = 0;     // result reads so far
  bool built = false;
  std::string buildError;  // the bundle could not be written: the task ends in "ERROR"
};

// The status the next result read answers, counting that read.
std::string nextStatus(LogsTask& task);
// The agent's task record as a reply carries it.
nlohmann::json taskDocument(const LogsTask& task, const std::string& status);

bool patchLogs(LogsSettings& s, const nlohmann::json& patch, std::string& error);
void logsToJson(const LogsSettings& s, nlohmann::json& out);
bool isLogsMember(const std::string& key);

}  // namespace fixdesk::sim
