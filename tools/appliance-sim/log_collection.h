#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "appliance_state.h"
#include "bundle.h"
#include "http_reply.h"
#include "journal.h"
#include "logs_task.h"

namespace fixdesk::sim {

// The recovery agent's log collection: a task per request, its bundle written in the background
// into `dir` (one bundle at a time, the newest few kept), its status read by polls.
class LogCollection {
 public:
  static constexpr std::size_t kBundlesKept = 3;

  LogCollection(Appliance& appliance, Journal& journal, std::string dir);
  ~LogCollection();
  LogCollection(const LogCollection&) = delete;
  LogCollection& operator=(const LogCollection&) = delete;

  HttpReply create();
  HttpReply result(const std::string& taskId);

 private:
  void builder(std::stop_token stop);

  Appliance& appliance_;
  Journal& journal_;
  const std::string dir_;
  std::mutex mu_;
  std::condition_variable_any queued_;
  std::map<std::string, LogsTask> tasks_;  // guarded by mu_
  std::deque<std::string> toBuild_;        // guarded by mu_: task ids
  std::deque<std::string> bundles_;        // guarded by mu_: paths written, oldest first
  std::uint64_t count_ = 0;                // guarded by mu_
  std::mt19937_64 random_;                 // guarded by mu_
  std::jthread thread_;                    // last: started once everything above exists
};

}  // namespace fixdesk::sim
