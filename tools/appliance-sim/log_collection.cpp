/*
 * Runs log collections as tasks: create stores a task and queues its id, one background thread
 * builds the bundles in queue order, and result answers polls from the stored record. The task
 * map, queue and list of bundles share mu_, which the builder releases while it reads the journal
 * and writes the file, so polls are answered meanwhile. It works on a copy of the task and writes
 * back only the outcome of the build.
 */
#include "log_collection.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fmt/core.h>

namespace fixdesk::sim {

using nlohmann::json;

LogCollection::LogCollection(Appliance& appliance, Journal& journal, std::string dir)
    : appliance_(appliance),
      journal_(journal),
      dir_(std::move(dir)),
      random_(std::random_device{}()),
      thread_([this](std::stop_token st) { builder(st); }) {}

LogCollection::~LogCollection() {
  // Wakes a builder that is waiting. One that is busy finishes its bundle and any still queued,
  // since the wait keeps returning true while the queue has entries, so the join can take that
  // long.
  thread_.request_stop();
  thread_.join();
}

HttpReply LogCollection::create() {
  const auto s = appliance_.read([](const ApplianceState& st) { return std::pair{st.logs, st.serial}; });
  const auto& [settings, serial] = s;
  // Answered before a task exists, so nothing is stored, queued or written to the journal.
  if (settings.fault == "nonjson") return {500, "log collection unavailable\n", "text/plain"};
  LogsTask task;
  {
    std::lock_guard lock(mu_);
    task.id = fmt::format("{:016x}", random_());
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char stamp[20];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // The counter keeps names apart when two requests fall in the same second.
    task.fileName = fmt::format("logs-{}-{}-{}.tar.gz", serial, stamp, ++count_);
    task.path = dir_ + "/" + task.fileName;
    task.settings = settings;
    tasks_[task.id] = task;
    // A task set to end in ERROR needs no bundle; its polls alone bring it to its end.
    if (settings.outcome != "ERROR") {
      toBuild_.push_back(task.id);
      queued_.notify_all();
    }
  }
  journal_.add("velorin-agent[812]", "log collection " + task.id + " started");
  return HttpReply::json(200, taskDocument(task, "IN_PROGRESS"));
}

HttpReply LogCollection::result(const std::string& taskId) {
  std::lock_guard lock(mu_);
  auto t = tasks_.find(taskId);
  if (t == tasks_.end()) return HttpReply::json(404, {{"error", "no log collection task " + taskId}});
  if (t->second.settings.fault == "nonjson") return {500, "log collection unavailable\n", "text/plain"};
  const auto status = nextStatus(t->second);
  return HttpReply::json(200, taskDocument(t->second, status));
}

void LogCollection::builder(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (queued_.wait(lock, stop, [&] { return !toBuild_.empty(); })) {
    const auto id = toBuild_.front();
    toBuild_.pop_front();
    // Copied under the lock, because the fields are used after it is released.
    const LogsTask task = tasks_.at(id);
    lock.unlock();
    std::uint64_t position = 0;
    std::string journalText;
    for (const auto& line : journal_.tail(-1, position)) journalText += line;
    // What the appliance is, never what it was sent: request bodies may hold passwords.
    const auto info = appliance_.read([](const ApplianceState& st) {
      return json{{"serial", st.serial}, {"model", st.model}, {"version", st.version}, {"tag", st.tag}}.dump(2);
    });
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    ::chmod(dir_.c_str(), 0755);  // the admin account reads bundles over SFTP
    auto error = writeBundle(task.path, {{"journal.log", journalText}, {"system-info.json", info + "\n"}},
                             task.settings.bundleBytes, std::hash<std::string>{}(id));
    if (error.empty()) ::chmod(task.path.c_str(), 0644);
    lock.lock();
    // Tasks are not erased, so the id is still there after the unlocked stretch.
    auto& t = tasks_.at(id);
    t.built = error.empty();
    t.buildError = error;
    if (!error.empty()) {
      std::fprintf(stderr, "fixdesk-appliance-sim: log bundle: %s\n", error.c_str());
      continue;
    }
    bundles_.push_back(task.path);
    // The fourth bundle written deletes the file of the first.
    while (bundles_.size() > kBundlesKept) {
      std::filesystem::remove(bundles_.front(), ec);
      bundles_.pop_front();
    }
  }
}

}  // namespace fixdesk::sim
