#include "ssh/client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include "base/text.h"
#include "base/ticker.h"
#include "ssh/address.h"
#include "ssh/channel_task.h"
#include "ssh/known_hosts.h"
#include "ssh/live_session.h"
#include "ssh/result_slot.h"
#include "ssh/sftp_download.h"
#include "ssh/sudo_prompt.h"

namespace fixdesk::ssh {

const base::Error ErrClosedWhileRunning("connection to device closed while running command");

base::Error notRespondedError(base::Duration bound) {
  return base::errorf("device did not respond within {}", base::formatDuration(bound));
}

namespace {

using SessionPtr = std::unique_ptr<ssh_session_struct, decltype(&ssh_free)>;

// The remote end as the socket reports it: "10.0.0.5:22", "[fe80::1]:22".
std::string peerAddress(ssh_session session, const std::string& fallback) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(ssh_get_fd(session), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return fallback;
  char host[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  return fallback;
}

base::Result<void> configure(ssh_session s, const HostPort& hp, const Account& account, const ClientOptions& options) {
  const unsigned int port = static_cast<unsigned int>(hp.port);
  const bool processConfig = false;   // an ssh_config could turn an unknown host key into an accepted one
  const int strict = 1, nodelay = 1;  // without NODELAY, SFTP replies wait on Nagle
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(options.connectTimeout).count();
  const long timeoutSec = static_cast<long>(usec / 1000000), timeoutUsec = static_cast<long>(usec % 1000000);
  const std::string knownHosts = options.knownHostsPath.string();
  if (ssh_options_set(s, SSH_OPTIONS_HOST, hp.host.c_str()) < 0 || ssh_options_set(s, SSH_OPTIONS_PORT, &port) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_USER, account.user.c_str()) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str()) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") < 0 ||
      ssh_options_set(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &strict) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeoutSec) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &timeoutUsec) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_NODELAY, &nodelay) < 0) {
    return base::fail(ssh_get_error(s));
  }
  return {};
}

}  // namespace

base::Result<std::unique_ptr<VfSshClient>> VfSshClient::New(const std::string& address, const Account& account,
                                                            ClientOptions options) {
  const std::string dialled = withDefaultPort(address);
  auto hp = splitHostPort(dialled);
  if (!hp) return base::fail(hp.error());
  SessionPtr session(ssh_new(), &ssh_free);
  if (!session) return base::fail("ssh: cannot create a session");
  if (auto ok = configure(session.get(), *hp, account, options); !ok) return base::fail(ok.error());

  std::error_code ec;
  if (options.knownHostsPath.has_parent_path())
    std::filesystem::create_directories(options.knownHostsPath.parent_path(), ec);

  if (ssh_connect(session.get()) != SSH_OK) return base::fail(ssh_get_error(session.get()));
  if (auto known = verifyHostKey(session.get(), dialled); !known) {
    ssh_disconnect(session.get());
    return base::fail(known.error());
  }
  if (ssh_userauth_password(session.get(), nullptr, account.password.c_str()) != SSH_AUTH_SUCCESS) {
    base::Error err(ssh_get_error(session.get()));
    ssh_disconnect(session.get());
    return base::fail(err);
  }
  const std::string addr = peerAddress(session.get(), dialled);
  auto loop = std::make_shared<Loop>(session.release(), options.maxChannels);
  return std::make_unique<VfSshClient>(std::move(loop), account.password, std::move(options), addr);
}

VfSshClient::VfSshClient(std::shared_ptr<Loop> loop, std::string password, ClientOptions options, std::string addr)
    : sshClient_(std::move(loop)),
      password_(std::move(password)),
      options_(std::move(options)),
      addr_(std::move(addr)),
      keepAlive_([this] { keepAlive(); }) {}

VfSshClient::~VfSshClient() {
  (void)Close();
  keepAlive_ = {};  // joins
  sshClient_->shutdown();
}

base::Result<void> VfSshClient::Close() {
  if (closeOnce_.exchange(true)) return {};
  done_.fire();
  sshClient_->shutdown();
  return {};
}

void VfSshClient::keepAlive() {
  base::Ticker ticker(options_.keepAliveInterval);
  int misses = 0;
  for (;;) {
    const auto which = base::waitAny({&done_, &sshClient_->dead(), &ticker});
    if (which == 0) return;
    if (which == 1) {
      (void)Close();  // the connection went by itself; close the client so every waiter sees it
      return;
    }
    ticker.take();
    const bool alive = Alive(options_.keepAliveTimeout);
    if (options_.onKeepAliveProbe) options_.onKeepAliveProbe(alive);
    misses = alive ? 0 : misses + 1;
    if (misses >= options_.keepAliveMisses) {
      (void)Close();
      return;
    }
  }
}

bool VfSshClient::Alive(base::Duration timeout) {
  if (done_.fired()) return false;
  const auto deadline = base::Clock::now() + timeout;
  auto slot = makeSlot<bool>();
  Loop* loop = sshClient_.get();
  if (!sshClient_->post([loop, slot] { loop->probe([slot](bool answered) { slot->put(answered); }); })) return false;
  const auto which = base::waitAny({&done_, &slot->ready()}, deadline);
  return which == 1 && slot->take();
}

CommandOutput VfSshClient::Exec(const std::string& command) {
  return runCommand(command, false);
}

CommandOutput VfSshClient::ExecSudo(const std::string& command) {
  return runCommand(command, true);
}

namespace {

CommandOutput commandResult(std::string out, const ChannelEnd& end) {
  CommandOutput r{.output = std::move(out), .err = std::nullopt};
  if (end.error) {
    r.err = *end.error;
  } else if (end.exitStatus) {
    if (*end.exitStatus != 0) r.err = base::errorf("Process exited with status {}", *end.exitStatus);
  } else if (!end.exitSignal.empty()) {
    r.err = base::errorf("process killed by signal {}", end.exitSignal);
  } else {
    r.err = base::Error("process exited without an exit status");
  }
  return r;
}

CommandOutput failedCommand(const base::Error& why) {
  return CommandOutput{.output = {}, .err = why};
}

}  // namespace

// Runs one command on the loop and waits for the first of: its result, Close, the time bound. A
// command given up on runs on; its late result lands in the slot and is dropped.
CommandOutput VfSshClient::runCommand(std::string command, bool sudo) {
  if (done_.fired()) return failedCommand(ErrClosedWhileRunning);
  auto slot = makeSlot<CommandOutput>();
  Loop* loop = sshClient_.get();
  auto work = [loop, slot, command = std::move(command), password = sudo ? std::optional(password_) : std::nullopt] {
    auto out = std::make_shared<std::string>();
    auto prompt = password ? std::make_shared<SudoPrompt>(*password) : nullptr;
    auto taskRef = std::make_shared<std::weak_ptr<ChannelTask>>();
    ChannelHooks hooks{
        .output =
            [out, prompt, taskRef](std::string_view bytes, bool isStderr) {
              if (!prompt) return out->append(bytes), void();
              out->append(prompt->filter(bytes, isStderr, [&](std::string answer) {
                if (auto t = taskRef->lock()) (void)t->write(answer);
              }));
            },
        .hasRoom = {},
        .started = {},
        .ended =
            [out, prompt, slot](ChannelEnd end) {
              if (prompt) out->append(prompt->rest());
              slot->put(commandResult(std::move(*out), end));
            },
    };
    *taskRef = ChannelTask::start(*loop, commandRequest(prompt ? sudoCommand(command) : command), std::move(hooks));
  };
  if (!sshClient_->post(std::move(work))) return failedCommand(ErrClosedWhileRunning);
  const auto which = base::waitAny({&done_, &slot->ready()}, base::Clock::now() + options_.commandBound);
  if (!which) return failedCommand(notRespondedError(options_.commandBound));
  if (*which == 0) return failedCommand(ErrClosedWhileRunning);
  return slot->take();
}

base::Result<void> VfSshClient::Download(const std::string& remotePath, const std::string& localPath) {
  auto slot = makeSlot<base::Result<void>>();
  Loop* loop = sshClient_.get();
  if (!sshClient_->post([loop, slot, remotePath, localPath] {
        SftpDownload::start(*loop, remotePath, localPath, [slot](base::Result<void> r) { slot->put(std::move(r)); });
      })) {
    return base::fail(ErrConnectionClosed);
  }
  // Not time-bounded: a frozen peer is cut by the keep-alive task's Close, which ends the channel.
  base::waitAny({&slot->ready()});
  return slot->take();
}

base::Result<std::shared_ptr<LiveSession>> VfSshClient::OpenShell() {
  auto s = SshLiveSession::open(sshClient_, shellRequest(kShellTerm, kShellColumns, kShellRows), std::nullopt);
  if (!s) return base::fail(s.error());
  return std::shared_ptr<LiveSession>(*s);
}

base::Result<std::shared_ptr<LiveSession>> VfSshClient::StreamCommand(const std::string& command) {
  auto s = SshLiveSession::open(sshClient_, commandRequest(command), std::nullopt);
  if (!s) return base::fail(s.error());
  return std::shared_ptr<LiveSession>(*s);
}

base::Result<std::shared_ptr<LiveSession>> VfSshClient::StreamCommandSudo(const std::string& command) {
  // The password goes out only when sudo asks for it: written unasked, it would reach the command's
  // input (and could show in its output) whenever sudo needs none.
  auto s = SshLiveSession::open(sshClient_, commandRequest(sudoCommand(command)), password_);
  if (!s) return base::fail(s.error());
  return std::shared_ptr<LiveSession>(*s);
}

}  // namespace fixdesk::ssh
