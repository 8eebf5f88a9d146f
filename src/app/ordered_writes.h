#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"

namespace fixdesk::app {

// Runs the writes for one key one at a time, in the order their calls came in, whatever threads the
// calls run on: the host may run each bridge call on a thread of its own, and keystrokes must not
// overtake each other on the way to the session. Each caller gets its own write's result.
class orderedWrites {
 public:
  base::Result<void> run(const std::string& key, const std::function<base::Result<void>()>& write);

 private:
  struct line {
    std::mutex mu;
    std::condition_variable turn;
    std::uint64_t next = 0;     // guarded by mu: the ticket of the next call to come in
    std::uint64_t serving = 0;  // guarded by mu: the ticket whose write may run
  };

  std::mutex mu_;
  // Only keys with a call in progress; a line goes once its last caller is done. Guarded by mu_.
  std::map<std::string, std::shared_ptr<line>> lines_;
};

}  // namespace fixdesk::app
