#pragma once

#include <memory>
#include <string>

#include "base/channel.h"
#include "base/error.h"

namespace fixdesk::ssh {

// A command connection to one appliance.
class Connector {
 public:
  virtual ~Connector() = default;
  virtual std::string Addr() const = 0;
  virtual base::Result<void> Close() = 0;
  virtual base::Result<std::string> Exec(const std::string& command) = 0;
  virtual base::Result<std::string> ExecSudo(const std::string& command) = 0;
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
