#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/task_group.h"
#include "ssh/connector.h"

namespace fixdesk::session {

// "unknown session"
extern const base::Error ErrUnknownSession;

using DataCallback = std::function<void(const std::string& id, const std::string& chunk)>;
using ExitCallback = std::function<void(const std::string& id)>;

// The registry of live sessions: names each one, pumps its output to callbacks on a reader thread of
// its own, and forgets it when its output ends.
class Manager {
 public:
  Manager() = default;
  // Closes every session and waits for the readers (each session's exit callback has run by then).
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The identifier is prefix, "-" and a counter shared by all prefixes. Either callback may be empty;
  // every data callback of a session runs before its exit callback, which runs exactly once.
  // `begunAt` is Closings() when the session began to open: one that a CloseAll overtook meanwhile is
  // closed as it is registered (its page is gone).
  std::string Open(const std::string& prefix, std::shared_ptr<ssh::LiveSession> session, DataCallback onData,
                   ExitCallback onExit, std::optional<std::uint64_t> begunAt = std::nullopt);
  // How many times CloseAll has run.
  std::uint64_t Closings();
  base::Result<void> Write(const std::string& id, const std::string& bytes);
  base::Result<void> Resize(const std::string& id, int columns, int rows);
  void Close(const std::string& id);
  void CloseAll();

 private:
  std::shared_ptr<ssh::LiveSession> find(const std::string& id);

  std::mutex mu_;
  std::uint64_t seq_ = 0;                                          // guarded by mu_
  std::uint64_t closings_ = 0;                                     // guarded by mu_
  std::map<std::string, std::shared_ptr<ssh::LiveSession>> sess_;  // guarded by mu_
  // One reader per session; finished ones are joined as the next starts. Last: the readers use the
  // fields above until they are joined.
  base::TaskGroup readers_;
};

}  // namespace fixdesk::session
