#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unique_fd.h"
#include "cli/arguments.h"
#include "cli/locate.h"

namespace fixdesk::cli {
namespace {

// What a shell ended by a lost connection gives, as ssh does.
constexpr int kNoExitStatus = 255;
constexpr std::size_t kInputChunk = 4096;

// The user's terminal passes every key on (Ctrl+C included) and shows output as it comes; put back as
// it was on restore() or destruction.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    ::cfmakeraw(&raw);
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawMode() { restore(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  void restore() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    active_ = false;
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void passSize(app::App& app, const std::string& id) {
  winsize size{};
  if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    (void)app.ResizeTerminal(id, size.ws_col, size.ws_row);
  }
}

}  // namespace

int runTerminal(const Args& args) {
  const CommandLine command{
      .name = "terminal",
      .help = R"(usage: fixdesk terminal DEVICE

Opens an interactive shell on DEVICE (a login shell on a pseudo-terminal, over SSH with the admin
account) in this terminal, as the page's terminal view does: the terminal is put in raw mode, so
every key (Ctrl+C too) goes to the appliance; a change of the window's size is passed on. The
shell ends with its exit command (or Ctrl+D), and fixdesk ends with the shell's exit status (255
when the connection ended without one). SIGINT, SIGTERM or SIGHUP sent to fixdesk close the shell,
or end fixdesk while it still looks for the device.

A DEVICE is a serial number (found with a scan of the local networks) or an IPv4 address.

Exit status: the shell's; 1 when the device cannot be reached or the shell not opened; 2 for a
usage error; 4 when cancelled before the shell opened.
)",
      .maxNames = 1,
      .namesLabel = "a DEVICE",
  };
  auto parsed = parseCommandLine(command, args);
  if (!parsed) return parsed.error();

  // Read through a descriptor, before any thread starts, so that no thread is interrupted by them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGWINCH, SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  base::UniqueFd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC));
  base::UniqueFd exited(::eventfd(0, EFD_CLOEXEC));
  if (!signalFd || !exited) {
    fmt::print(stderr, "Error: {}\n", std::strerror(errno));
    return kExitFailed;
  }

  EventInbox inbox;
  auto app = newCliApp(inbox);
  // The app opens the shell as for the page; the session is kept here for its exit status.
  std::shared_ptr<ssh::LiveSession> shell;
  app->openShell = [&shell, open = app->openShell](const std::string& key) {
    auto s = open(key);
    if (s) shell = *s;
    return s;
  };
  // Set before the app's threads start. Output goes straight to the terminal from the session's reader.
  app->emit = [out = exited.get(), toInbox = inbox.emitter()](const std::string& name,
                                                              const std::vector<base::Json>& payload) {
    if (name.starts_with("term:data:") && !payload.empty() && payload.front().is_string()) {
      writeAll(STDOUT_FILENO, base::base64Decode(payload.front().get<std::string>()).value_or(""));
    } else if (name.starts_with("term:exit:")) {
      const std::uint64_t one = 1;
      writeAll(out, {reinterpret_cast<const char*>(&one), sizeof one});
    } else {
      toInbox(name, payload);
    }
  };
  // Until the shell is open a signal ends the command, as it ends the others'; from then on it closes
  // the shell, read from signalFd below.
  auto [d, id] = [&] {
    Interrupts cancel([] { exitNow(kExitCancelled); }, {SIGINT, SIGTERM, SIGHUP});
    const auto d = locate(*app, inbox, {parsed->positionals[0]}, true).front();
    if (d.error) {
      printDeviceError(d);
      exitNow(kExitFailed);
    }
    auto id = app->OpenTerminal(d.key);
    if (!id) {
      fmt::print(stderr, "{}: {}\n", d.key, id.error().message());
      exitNow(kExitFailed);
    }
    return std::pair(d, *id);
  }();
  const bool interactive = ::isatty(STDIN_FILENO);
  std::optional<RawMode> raw;
  if (interactive) {
    raw.emplace(STDIN_FILENO);
    passSize(*app, id);
  }

  std::optional<int> closedBy;  // the signal that made us close the shell
  bool inputOpen = true;
  for (;;) {
    pollfd fds[] = {{inputOpen ? STDIN_FILENO : -1, POLLIN, 0}, {signalFd.get(), POLLIN, 0}, {exited.get(), POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) break;
    if (fds[1].revents != 0) {
      signalfd_siginfo info{};
      if (::read(signalFd.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGWINCH) {
          passSize(*app, id);
        } else if (!closedBy) {
          closedBy = static_cast<int>(info.ssi_signo);
          app->CloseTerminal(id);
        }
      }
    }
    if (fds[0].revents != 0) {
      char buf[kInputChunk];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // At the end of input the shell goes on until it exits by itself: a piped script ends with exit.
      if (n <= 0) {
        inputOpen = false;
        continue;
      }
      (void)app->WriteTerminal(id, base::base64Encode({buf, static_cast<std::size_t>(n)}));
    }
  }
  if (raw) raw->restore();
  if (closedBy) exitNow(128 + *closedBy);
  const auto status = shell ? shell->ExitStatus() : std::nullopt;
  if (!status) fmt::print(stderr, "{}: the shell ended without an exit status\n", d.key);
  exitNow(status.value_or(kNoExitStatus));
}

}  // namespace fixdesk::cli
