#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/channel.h"
#include "base/clock.h"
#include "base/error.h"

namespace fixdesk::ssh {

// What a command printed (standard output and standard error in arrival order) and how it ended.
// A failed command keeps its output: a non-zero exit still printed something worth reading.
struct CommandOutput {
  std::string output;
  std::optional<base::Error> err;
  bool ok() const { return !err; }
};

// A command connection to one appliance.
class Connector {
 public:
  virtual ~Connector() = default;
  virtual std::string Addr() const = 0;
  // Safe from any thread, any number of times; never waits for the connection to wind down.
  virtual base::Result<void> Close() = 0;
  virtual CommandOutput Exec(const std::string& command) = 0;
  virtual CommandOutput ExecSudo(const std::string& command) = 0;
  // Exec with input on the command's standard input, then end of file. Secrets go this way: on a
  // command line any local user of the appliance could read them (ps).
  virtual CommandOutput ExecInput(const std::string& command, const std::string& input) = 0;
};

// A connection that can say whether the appliance still answers.
class AliveConn {
 public:
  virtual ~AliveConn() = default;
  // True only when the appliance answered within timeout.
  virtual bool Alive(base::Duration timeout) = 0;
};

// A connection that can copy a file off the appliance.
class FileFetcher {
 public:
  virtual ~FileFetcher() = default;
  virtual base::Result<void> Download(const std::string& remotePath, const std::string& localPath) = 0;
};

// One long-running conversation on a connection: a shell or a streamed command.
class LiveSession {
 public:
  virtual ~LiveSession() = default;
  virtual base::Result<void> Close() = 0;
  // Chunks of output in arrival order; closed after the last one, once the session has ended.
  virtual base::Channel<std::string>& Output() = 0;
  virtual base::Result<void> Resize(int columns, int rows) = 0;
  virtual base::Result<void> Write(const std::string& bytes) = 0;
  // What the remote reported as its exit status, once Output is closed; none when it reported none.
  virtual std::optional<int> ExitStatus() const { return std::nullopt; }
};

// A connection that opens live sessions.
class LiveConnector {
 public:
  virtual ~LiveConnector() = default;
  virtual base::Result<std::shared_ptr<LiveSession>> OpenShell() = 0;
  virtual base::Result<std::shared_ptr<LiveSession>> StreamCommand(const std::string& command) = 0;
  virtual base::Result<std::shared_ptr<LiveSession>> StreamCommandSudo(const std::string& command) = 0;
};

}  // namespace fixdesk::ssh
