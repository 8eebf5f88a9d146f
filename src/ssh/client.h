#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/error.h"
#include "base/signal.h"
#include "ssh/channel_task.h"
#include "ssh/connector.h"
#include "ssh/known_hosts.h"
#include "ssh/loop.h"
#include "ssh/options.h"

namespace fixdesk::ssh {

// "connection to device closed while running command"
extern const base::Error ErrClosedWhileRunning;

// "device did not respond within 1m0s" for the given bound.
base::Error notRespondedError(base::Duration bound);

// "at most 8 terminals and live logs can be open on a device at once" for the given limit.
base::Error tooManySessionsError(std::size_t limit);

// A logged-in connection, running on its own loop, before a client takes it over.
struct Dialled {
  std::shared_ptr<Loop> loop;
  std::string addr;  // the remote end as the socket reports it
};

// Dials (":22" when the address has no port), checks the host key and logs in with the password.
base::Result<Dialled> dial(const std::string& address, const Account& account, const ClientOptions& options);

// Meets the host as dial does, without recording a first-met key or logging in: what changed, if its
// key is not the recorded one.
base::Result<std::optional<HostKeyChange>> checkHostKey(const std::string& address, const Account& account,
                                                        const ClientOptions& options);

// One open SSH connection to one appliance.
class VfSshClient final : public Connector, public AliveConn, public FileFetcher, public LiveConnector {
 public:
  // Dials as dial does; on success the keep-alive task is already running.
  static base::Result<std::unique_ptr<VfSshClient>> New(const std::string& address, const Account& account,
                                                        ClientOptions options);

  ~VfSshClient() override;

  std::string Addr() const override { return addr_; }
  // Only signals: done fires and the loop is asked to disconnect, so it never waits, on any thread and
  // under any lock. The first call reports how the connection ended if it had already died by itself
  // (else no error, like every later call).
  base::Result<void> Close() override;
  CommandOutput Exec(const std::string& command) override;
  CommandOutput ExecSudo(const std::string& command) override;
  CommandOutput ExecInput(const std::string& command, const std::string& input) override;
  base::Result<void> Download(const std::string& remotePath, const std::string& localPath) override;
  // True only when the appliance answered a want-reply request within timeout.
  bool Alive(base::Duration timeout) override;

  base::Result<std::shared_ptr<LiveSession>> OpenShell() override;
  base::Result<std::shared_ptr<LiveSession>> StreamCommand(const std::string& command) override;
  base::Result<std::shared_ptr<LiveSession>> StreamCommandSudo(const std::string& command) override;

  // Fires with the first Close, also the keep-alive task's, or once the connection died by itself.
  const base::Signal& done() const { return done_; }

  VfSshClient(std::shared_ptr<Loop> loop, std::string password, ClientOptions options, std::string addr);

 private:
  CommandOutput runCommand(ChannelRequest request);
  base::Result<std::shared_ptr<LiveSession>> openLive(ChannelRequest request);
  void keepAlive();
  // What Close does, without deciding what the first Close reports.
  void shutDown();

  std::shared_ptr<Loop> loop_;  // owns the libssh session and its thread
  std::atomic<bool> closeOnce_ = false;
  base::Signal done_;
  const std::string password_;
  const ClientOptions options_;
  const std::string addr_;
  // Shared with the sessions' ends, which may come after the client is gone.
  const std::shared_ptr<std::atomic<std::size_t>> liveSessions_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::jthread keepAlive_;  // last: started once everything above exists
};

}  // namespace fixdesk::ssh
