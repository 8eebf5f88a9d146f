/*
 * Connects to a device over SSH with libssh, checks its host key, logs in with a password, and
 * then runs commands, downloads and live sessions as channels of that one connection. dial() does
 * the blocking connect on the caller's thread and hands the session to a Loop; after that, callers
 * post work to the loop and wait on a result slot with a deadline. A keep-alive thread probes the
 * peer and shuts the client down when probes keep failing or the loop dies. done_ is the shared
 * end signal: commands and probes that wait on it return once it fires.
 */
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

namespace fixdesk::ssh {

const base::Error ErrClosedWhileRunning("connection to device closed while running command");

base::Error notRespondedError(base::Duration bound) {
  return base::errorf("device did not respond within {}", base::formatDuration(bound));
}

base::Error tooManySessionsError(std::size_t limit) {
  return base::errorf("at most {} terminals and live logs can be open on a device at once", limit);
}

namespace {

using SessionPtr = std::unique_ptr<ssh_session_struct, decltype(&ssh_free)>;

// The remote end as the socket reports it: "10.0.0.5:22", "[fe80::1]:22".
std::string peerAddress(ssh_session session, const std::string& fallback) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // An unreadable peer address is no reason to fail a working connection, so the dialled name
  // stands in for it.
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
    // The brackets keep the port's colon apart from those inside an IPv6 address.
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  return fallback;
}

// Sets all options before ssh_connect, which acts on them. libssh reads numbers through untyped
// pointers, so each variable must have exactly the type its option expects: unsigned int for the
// port, long for the timeouts, int for the flags.
base::Result<void> configure(ssh_session s, const HostPort& hp, const Account& account, const ClientOptions& options) {
  const unsigned int port = static_cast<unsigned int>(hp.port);
  const bool processConfig = false;   // an ssh_config could turn an unknown host key into an accepted one
  const int strict = 1, nodelay = 1;  // without NODELAY, SFTP replies wait on Nagle
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(options.connectTimeout).count();
  // The timeout is split into whole seconds and the remainder: 2.5 s is 2500000 us, which gives 2
  // and 500000.
  const long timeoutSec = static_cast<long>(usec / 1000000), timeoutUsec = static_cast<long>(usec % 1000000);
  const std::string knownHosts = options.knownHostsPath.string();
  // Pointing the global known-hosts file at /dev/null leaves knownHostsPath as the one source of
  // accepted keys, so a system-wide entry cannot vouch for a device.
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

// A session that has exchanged keys with the host, before any check of its key.
base::Result<SessionPtr> handshake(const std::string& dialled, const Account& account, const ClientOptions& options) {
  auto hp = splitHostPort(dialled);
  if (!hp) return base::fail(hp.error());
  SessionPtr session(ssh_new(), &ssh_free);
  if (!session) return base::fail("ssh: cannot create a session");
  if (auto ok = configure(session.get(), *hp, account, options); !ok) return base::fail(ok.error());

  // The error code is not looked at: failing to create the directory does not stop the connect. A
  // bare file name has no parent and skips this step.
  std::error_code ec;
  if (options.knownHostsPath.has_parent_path())
    std::filesystem::create_directories(options.knownHostsPath.parent_path(), ec);

  if (ssh_connect(session.get()) != SSH_OK) return base::fail(ssh_get_error(session.get()));
  return session;
}

}  // namespace

// The order matters: the host key is verified before the password is sent, so a host with a
// rejected key never sees it. Until the loop takes over, the unique_ptr frees the session on every
// early return.
base::Result<Dialled> dial(const std::string& address, const Account& account, const ClientOptions& options) {
  const std::string dialled = withDefaultPort(address);
  auto handshaken = handshake(dialled, account, options);
  if (!handshaken) return base::fail(handshaken.error());
  SessionPtr session = std::move(*handshaken);
  if (auto known = verifyHostKey(session.get(), dialled); !known) {
    ssh_disconnect(session.get());
    return base::fail(known.error());
  }
  if (ssh_userauth_password(session.get(), nullptr, account.password.c_str()) != SSH_AUTH_SUCCESS) {
    // libssh keeps the error text inside the session, so it is read before the disconnect can
    // change it.
    base::Error err(ssh_get_error(session.get()));
    ssh_disconnect(session.get());
    return base::fail(err);
  }
  // Must come before release(), which leaves the unique_ptr empty and the loop in charge of the
  // session.
  std::string addr = peerAddress(session.get(), dialled);
  return Dialled{.loop = Loop::start(session.release(), options.maxChannels), .addr = std::move(addr)};
}

base::Result<std::optional<HostKeyChange>> checkHostKey(const std::string& address, const Account& account,
                                                        const ClientOptions& options) {
  // Stops after the key exchange: of the account just the user name is used, and no login is
  // tried. The key is compared before the disconnect, while the session still holds it.
  const std::string dialled = withDefaultPort(address);
  auto session = handshake(dialled, account, options);
  if (!session) return base::fail(session.error());
  auto change = hostKeyChange(session->get(), dialled);
  ssh_disconnect(session->get());
  return change;
}

base::Result<std::unique_ptr<VfSshClient>> VfSshClient::New(const std::string& address, const Account& account,
                                                            ClientOptions options) {
  auto dialled = dial(address, account, options);
  if (!dialled) return base::fail(dialled.error());
  return std::make_unique<VfSshClient>(std::move(dialled->loop), account.password, std::move(options),
                                       std::move(dialled->addr));
}

// The keep-alive thread uses loop_ and options_. Members are initialised in the order the class
// declares them, so keepAlive_ has to be declared after both.
VfSshClient::VfSshClient(std::shared_ptr<Loop> loop, std::string password, ClientOptions options, std::string addr)
    : loop_(std::move(loop)),
      password_(std::move(password)),
      options_(std::move(options)),
      addr_(std::move(addr)),
      keepAlive_([this] { keepAlive(); }) {}

// The keep-alive thread is joined here; the loop's thread when the last owner of the loop lets go (live
// sessions share it).
VfSshClient::~VfSshClient() {
  (void)Close();
  // Joins after Close has fired done_; without that signal the thread would go on probing and the
  // join would wait for it.
  keepAlive_ = {};
}

// The first call alone can report why the connection died. Later calls, also from other threads,
// return success at once and do not wait for the first to finish.
base::Result<void> VfSshClient::Close() {
  if (closeOnce_.exchange(true)) return {};
  auto died = loop_->deathError();  // read before the stop, which would be the death otherwise
  shutDown();
  if (died) return base::fail(*died);
  return {};
}

void VfSshClient::shutDown() {
  done_.fire();
  loop_->stop();
}

// Ends on done_, on the loop's death or after keepAliveMisses failed probes in a row. With a limit
// of 3, the results no, no, yes, no count 1, 2, 0, 1 and the connection stays up.
void VfSshClient::keepAlive() {
  base::Ticker ticker(options_.keepAliveInterval);
  int misses = 0;
  for (;;) {
    const auto which = base::waitAny({&done_, &loop_->dead(), &ticker});
    if (which == 0) return;
    // shutDown() is used instead of Close() because Close() would set closeOnce_ and use up the
    // one report of the death error.
    if (which == 1) {
      // The connection went by itself; every waiter sees it, and the owner's Close learns why.
      shutDown();
      return;
    }
    ticker.take();
    const bool alive = Alive(options_.keepAliveTimeout);
    // The hook runs on the keep-alive thread, so it must not destroy the client: the destructor
    // joins this very thread.
    if (options_.onKeepAliveProbe) options_.onKeepAliveProbe(alive);
    misses = alive ? 0 : misses + 1;
    if (misses >= options_.keepAliveMisses) {
      (void)Close();
      return;
    }
  }
}

// Blocks until the loop answers, so it must not be called on the loop thread. The slot is captured
// by value because an answer may still arrive after the timeout, when this call has returned.
bool VfSshClient::Alive(base::Duration timeout) {
  if (done_.fired()) return false;
  const auto deadline = base::Clock::now() + timeout;
  auto slot = makeSlot<bool>();
  Loop* loop = loop_.get();
  if (!loop_->post([loop, slot] { loop->probe([slot](bool answered) { slot->put(answered); }); })) return false;
  const auto heard = loop_->packetsIn();
  const auto which = base::waitAny({&done_, &slot->ready()}, deadline);
  // Index 1 is the answer itself; index 0 means the client was closed, which counts as not alive.
  // An empty result is the timeout, handled below by comparing packet counts: 40 before and 41 now
  // means the peer is alive.
  if (which) return which == 1 && slot->take();
  // No answer in time, but the peer kept sending: the answer waits behind its data.
  return !loop_->dead().fired() && loop_->packetsIn() != heard;
}

CommandOutput VfSshClient::Exec(const std::string& command) {
  return runCommand(commandRequest(command));
}

CommandOutput VfSshClient::ExecSudo(const std::string& command) {
  return runCommand(sudoRequest(command, password_));
}

CommandOutput VfSshClient::ExecInput(const std::string& command, const std::string& input) {
  ChannelRequest request = commandRequest(command);
  // Setting this, even to an empty string, makes the command see end of file after the input; Exec
  // leaves it unset.
  request.input = input;
  return runCommand(std::move(request));
}

namespace {

// What a command printed, up to the bound; past it the rest is dropped.
struct Printed {
  std::string text;
  bool overflowed = false;
};

// The cases are ranked: a lost connection hides an overflow, an overflow hides a channel error,
// and an exit status counts before a signal. The output collected so far is returned in every
// case, so callers may get both text and an error. Status 0 leaves err empty.
CommandOutput commandResult(Printed out, const ChannelEnd& end) {
  CommandOutput r{.output = std::move(out.text), .err = std::nullopt};
  if (end.connectionLost) {
    r.err = ErrClosedWhileRunning;
  } else if (out.overflowed) {
    // The shift turns bytes into MiB: 8388608 >> 20 is 8.
    r.err = base::errorf("command output exceeds {} MiB", kMaxCommandOutput >> 20);
  } else if (end.error) {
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

// Runs one command on the loop and waits for the first of: its result, Close, the time bound. A command
// given up on before its request went out is withdrawn and never runs; one already sent runs on at the
// appliance, but its channel is closed, so that commands that never end cannot take every slot.
CommandOutput VfSshClient::runCommand(ChannelRequest request) {
  if (done_.fired()) return failedCommand(ErrClosedWhileRunning);
  auto slot = makeSlot<CommandOutput>();
  // Shared with the hooks, which may still run on the loop thread after this call has given up and
  // returned. This function never reads it itself; the text comes back through the slot, so it
  // needs no lock.
  auto out = std::make_shared<Printed>();
  ChannelHooks hooks{
      .output =
          [out](std::string_view bytes, bool) {
            // A piece that would cross the bound is dropped whole, and the flag stays set so that
            // a later, smaller piece cannot be appended after the gap. Output is still accepted,
            // so the command is not stalled by a closed window.
            if (out->overflowed || out->text.size() + bytes.size() > kMaxCommandOutput) {
              out->overflowed = true;
              return;
            }
            out->text.append(bytes);
          },
      .hasRoom = {},
      .started = {},
      .ended = [out, slot](ChannelEnd end) { slot->put(commandResult(std::move(*out), end)); },
  };
  auto task = std::make_shared<ChannelTask>(*loop_, std::move(request), std::move(hooks));
  if (!task->post()) return failedCommand(ErrClosedWhileRunning);
  const auto which = base::waitAny({&done_, &slot->ready()}, base::Clock::now() + options_.commandBound);
  if (which == 1) return slot->take();
  // Withdrawing comes first because it can still keep the command from running. It fails once the
  // request went out, and then giving up the channel is what is left.
  if (!task->withdraw(WithdrawUntil::requestSent)) task->giveUp();
  // An empty result means the bound passed; otherwise done_ fired.
  return failedCommand(which ? ErrClosedWhileRunning : notRespondedError(options_.commandBound));
}

base::Result<void> VfSshClient::Download(const std::string& remotePath, const std::string& localPath) {
  if (done_.fired()) return base::fail(ErrConnectionClosed);
  auto slot = makeSlot<base::Result<void>>();
  auto progress = std::make_shared<SftpDownload::Progress>();
  auto channel = SftpDownload::post(
      *loop_, remotePath, localPath, [slot](base::Result<void> r) { slot->put(std::move(r)); }, progress);
  if (!channel) return base::fail(ErrConnectionClosed);
  // Waiting for a channel slot and the start is bounded by the open bound. A running copy is not, as long
  // as bytes come: a frozen peer is cut by the keep-alive task's Close, an SFTP server that stalls (while
  // the SSH server still answers keep-alives) by the stall bound.
  const auto openUntil = base::Clock::now() + options_.openBound;
  // Progress is looked at when a deadline passes, not on each byte, so a stall is noticed between
  // one and two bounds after the last byte. With a bound of 30 s and checks at 30 and 60, a last
  // byte at 31 still counts at 60, and the download fails at 90.
  auto stallUntil = base::Clock::now() + options_.downloadStallBound;
  for (std::uint64_t seen = 0;;) {
    const bool started = progress->started.load();
    if (base::waitAny({&slot->ready()}, started ? stallUntil : std::min(openUntil, stallUntil))) return slot->take();
    const auto now = base::Clock::now();
    if (!started) {
      // started was read before the wait, so the copy may have begun since. withdraw() settles
      // that race: when it returns false the download is not failed here and the loop looks again.
      if (now >= openUntil && channel->withdraw(WithdrawUntil::started)) {
        return base::fail(notStartedError("download", options_.openBound));
      }
      stallUntil = std::max(stallUntil, now + options_.downloadStallBound);  // the stall counts from the start
      continue;
    }
    if (const auto copied = progress->copied.load(); copied != seen) {
      seen = copied;
      stallUntil = now + options_.downloadStallBound;
      continue;
    }
    if (now < stallUntil) continue;
    // Closes the channel, so that a stalled server does not keep its slot.
    channel->giveUp();
    return base::fail(base::errorf("no data for {}", base::formatDuration(options_.downloadStallBound)));
  }
}

base::Result<std::shared_ptr<LiveSession>> VfSshClient::OpenShell() {
  return openLive(shellRequest(kShellTerm, kShellColumns, kShellRows));
}

base::Result<std::shared_ptr<LiveSession>> VfSshClient::StreamCommand(const std::string& command) {
  // Asks for no pty, unlike OpenShell, and commandBound does not apply: that limit belongs to
  // runCommand.
  return openLive(commandRequest(command));
}

base::Result<std::shared_ptr<LiveSession>> VfSshClient::StreamCommandSudo(const std::string& command) {
  return openLive(sudoRequest(command, password_));
}

// Shells and streamed commands share one count. The place is taken before it is checked, so two
// callers cannot both get the last one: with a limit of 2, the second caller sees 1 and goes on,
// the third sees 2, gives its place back and fails.
base::Result<std::shared_ptr<LiveSession>> VfSshClient::openLive(ChannelRequest request) {
  auto sessions = liveSessions_;
  if (sessions->fetch_add(1) >= options_.maxLiveSessions) {
    sessions->fetch_sub(1);
    return base::fail(tooManySessionsError(options_.maxLiveSessions));
  }
  // The callback holds the counter itself and not this client, because a live session shares the
  // loop and may outlast the client.
  auto s = SshLiveSession::open(loop_, std::move(request), options_.openBound, [sessions] { sessions->fetch_sub(1); });
  if (!s) return base::fail(s.error());
  return std::shared_ptr<LiveSession>(*s);
}

}  // namespace fixdesk::ssh
