/*
 * Runs a real sshd on a loopback port for tests, with its own host key and configuration and a
 * test account shared by the machine. start() prepares the account under a lock, makes a temporary
 * directory and tries launch() on fresh ports until the server reports that it listens. A reader
 * thread collects the server's log into log_ under mu_. The process tree is read from /proc, so
 * that freeze(), thaw() and dropConnections() can signal the connection processes while the
 * listener runs on. A running server has to go through stop() before the next launch(), as in
 * restartWithNewKey().
 */
#include "ssh/testing/sshd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "base/waitable.h"

extern char** environ;

namespace fixdesk::ssh::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLockPath = "/run/fixdesk-sshd-fixture.lock";
constexpr const char* kPasswordPath = "/run/fixdesk-sshd-fixture.password";
constexpr const char* kSudoersPath = "/etc/sudoers.d/fixdesk-test-account";
constexpr auto kStartLimit = 10s;
constexpr int kPortAttempts = 5;

// Runs a program to its end; its exit status, with text written to its standard input.
int run(const std::vector<std::string>& args, const std::string& input = {}) {
  // Both ends are close-on-exec: the child keeps only the copy made on descriptor 0, so closing
  // in[1] below gives it the end of its input. With no input it reads an empty stream.
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (rc == 0 && !input.empty()) [[maybe_unused]]
    auto n = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string randomPassword() {
  static constexpr std::string_view kChars = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device rd;
  std::string p;
  for (int i = 0; i < 16; ++i) p.push_back(kChars[rd() % kChars.size()]);
  return p;
}

// Makes the test account once per machine and returns its password.
base::Result<std::string> ensureAccount() {
  // Test programs running side by side share the account, so one sets it up while the others wait
  // here and then find it made. The lock goes when unlock closes the descriptor on return.
  const int lock = ::open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return base::fail("cannot lock the fixture's lock file");
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};

  if (run({"id", "-u", kTestUser}) != 0 && run({"useradd", "-m", "-s", "/bin/sh", kTestUser}) != 0) {
    return base::fail("useradd failed");
  }
  std::string password;
  if (std::ifstream in(kPasswordPath); in) std::getline(in, password);
  // The password is stored only after chpasswd has taken it: a failed chpasswd leaves nothing
  // stored, and the next start picks a new password.
  if (password.empty()) {
    password = randomPassword();
    if (run({"chpasswd"}, fmt::format("{}:{}\n", kTestUser, password)) != 0) return base::fail("chpasswd failed");
    const int fd = ::open(kPasswordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return base::fail("cannot store the test password");
    [[maybe_unused]] auto n = ::write(fd, password.data(), password.size());
    ::close(fd);
  }
  if (!std::filesystem::exists(kSudoersPath)) {
    // A password every time, so each test meets the prompt.
    std::ofstream out(kSudoersPath);
    out << "Defaults:" << kTestUser << " timestamp_timeout=0, !lecture\n" << kTestUser << " ALL=(ALL:ALL) ALL\n";
    out.close();
    ::chmod(kSudoersPath, 0440);
  }
  return password;
}

// Asks the kernel for a free port by binding to port 0, then lets it go again, so another process
// can take it before sshd does; start() therefore tries several. Returns 0 when no port could be
// had.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

struct ProcStat {
  char state;
  pid_t ppid;
};

std::optional<ProcStat> readStat(const std::filesystem::path& proc) {
  std::ifstream stat(proc / "stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The program name stands in parentheses and may itself hold spaces or a ')', so the fields are
  // read from after the last one: "812 (a) b) S 1" gives state S and parent 1.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  ProcStat result{};
  rest >> result.state >> result.ppid;
  return result;
}

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (const auto stat = readStat(entry.path())) result[std::stoi(name)] = stat->ppid;
  }
  return result;
}

// A process told to stop may first finish a fork; only once it has stopped are all its children
// known. Its stop cannot be awaited (it is not our child), so it is looked for.
void awaitStopped(pid_t pid) {
  const auto proc = std::filesystem::path("/proc") / std::to_string(pid);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < giveUp) {
    const auto stat = readStat(proc);
    // T and t are stopped, Z and X have ended; a process whose stat is gone cannot fork either.
    if (!stat || std::string_view("tTZX").find(stat->state) != std::string_view::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The processes serving connections: children of the listener and theirs.
std::vector<pid_t> descendants(pid_t root) {
  const auto parent = parents();
  std::vector<pid_t> family = {root};
  // The list grows while it is walked, hence the index instead of an iterator. With 11 a child of
  // 10 and 12 a child of 11, root 10 gives 10, 11, 12, and the root is dropped at the end.
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& [child, ppid] : parent) {
      if (ppid == family[i]) family.push_back(child);
    }
  }
  family.erase(family.begin());
  return family;
}

}  // namespace

base::Result<std::unique_ptr<Sshd>> Sshd::start(std::string extraConfig) {
  auto password = ensureAccount();
  if (!password) return base::fail(password.error());
  std::unique_ptr<Sshd> sshd(new Sshd());
  sshd->password_ = *password;
  char tmpl[] = "/tmp/fixdesk-sshd-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return base::fail("mkdtemp failed");
  sshd->dir_ = tmpl;
  ::chmod(tmpl, 0755);  // the test user reads files placed here
  if (run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (sshd->dir_ / "host_key").string()}) != 0) {
    return base::fail("ssh-keygen failed");
  }
  std::filesystem::create_directories("/run/sshd");
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    sshd->port_ = freePort();
    std::ofstream config(sshd->dir_ / "sshd_config", std::ios::trunc);
    // sshd keeps the first value of a keyword, so the test's own lines go first.
    config << extraConfig << "\n"
           << "ListenAddress 127.0.0.1:" << sshd->port_ << "\n"
           << "HostKey " << (sshd->dir_ / "host_key").string() << "\n"
           << "PidFile " << (sshd->dir_ / "sshd.pid").string() << "\n"
           << "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication no\n"
           << "PermitRootLogin no\nAllowUsers " << kTestUser << "\nStrictModes no\nAuthorizedKeysFile none\n"
           << "Subsystem sftp /usr/lib/openssh/sftp-server\nLogLevel VERBOSE\n";
    config.close();
    if (sshd->launch()) return sshd;
  }
  return base::fail(fmt::format("sshd did not start: {}", sshd->log()));
}

base::Result<void> Sshd::launch() {
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return base::fail("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const std::string config = (dir_ / "sshd_config").string();
  // -D keeps sshd in the foreground, so pid_ is the listener itself and stop() can wait for it; -e
  // sends its log to standard error, which is the pipe.
  std::vector<std::string> args = {"/usr/sbin/sshd", "-D", "-e", "-f", config};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  if (rc != 0) {
    ::close(err[0]);
    return base::fail("spawn sshd failed");
  }
  // The server says when it listens; the reader keeps draining its log so it never blocks on it.
  auto listening = std::make_shared<base::Signal>();
  auto ended = std::make_shared<base::Signal>();
  const std::string ready = fmt::format("Server listening on 127.0.0.1 port {}.", port_);
  reader_ = std::thread([this, fd = err[0], listening, ended, ready] {
    // The ready line is looked for in this launch's own text: log_ also keeps earlier launches,
    // and after restartWithNewKey() the port, and so the line, is the same. Gathering the reads
    // also finds a line split over two of them.
    std::string pending;
    char buf[4096];
    for (;;) {
      const auto n = ::read(fd, buf, sizeof buf);
      // The stream ends only when no process has the write end open, which is why launch() closes
      // its own copy.
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      {
        std::lock_guard lock(mu_);
        log_.append(buf, static_cast<std::size_t>(n));
      }
      if (pending.find(ready) != std::string::npos) listening->fire();
    }
    ::close(fd);
    ended->fire();
  });
  const auto which = base::waitAny({listening.get(), ended.get()}, base::Clock::now() + kStartLimit);
  if (which == 0) return {};
  // Either sshd ended early, as when the port was taken, or the time limit passed; stop() reaps it
  // and joins the reader.
  stop();
  return base::fail("sshd did not start");
}

void Sshd::stop() {
  thaw();
  // The descendants are looked up while the listener lives: once it is gone its children get
  // another parent and can no longer be found through pid_.
  if (pid_ > 0) {
    // Connection processes hold the log pipe open; they go with the listener.
    for (pid_t p : descendants(pid_)) ::kill(p, SIGKILL);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Keeps a second stop() from signalling again, as when the destructor follows a failed launch;
    // kill() with -1 would reach every process it may signal.
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
}

Sshd::~Sshd() {
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

ClientOptions Sshd::clientOptions() const {
  ClientOptions o;
  o.knownHostsPath = knownHosts();
  return o;
}

void Sshd::freeze() {
  // A process may fork between the scan and its stop; scan again until a scan finds nobody new
  // (stopped processes fork no more).
  for (bool found = true; found;) {
    found = false;
    for (pid_t p : descendants(pid_)) {
      // Only processes not yet in the list count as found: a first scan that stops 11 and 12 sets
      // found, a second that sees just these two leaves it false and ends the loop.
      if (std::find(frozen_.begin(), frozen_.end(), p) != frozen_.end()) continue;
      if (::kill(p, SIGSTOP) == 0) {
        frozen_.push_back(p);
        awaitStopped(p);
      }
      found = true;
    }
  }
}

void Sshd::dropConnections() {
  // Stopped first, so none forks a child that a kill of its parent would orphan out of sight.
  freeze();
  // SIGKILL works on stopped processes too, so they need no SIGCONT. The listener is not among
  // them and can take new connections.
  for (pid_t p : frozen_) ::kill(p, SIGKILL);
  frozen_.clear();
}

void Sshd::thaw() {
  for (pid_t p : frozen_) ::kill(p, SIGCONT);
  frozen_.clear();
}

std::string Sshd::fingerprint() const {
  const std::string command = "ssh-keygen -l -E sha256 -f '" + (dir_ / "host_key.pub").string() + "'";
  std::unique_ptr<FILE, decltype(&pclose)> out(::popen(command.c_str(), "r"), &pclose);
  if (!out) return {};
  char line[512] = {};
  if (!std::fgets(line, sizeof line, out.get())) return {};
  std::istringstream fields(line);  // "256 SHA256:… comment (ED25519)"
  std::string bits, print;
  fields >> bits >> print;
  return print;
}

base::Result<void> Sshd::restartWithNewKey() {
  stop();
  // ssh-keygen asks before it overwrites a key, and run() gives it no answer, so the old pair has
  // to go first. The port and sshd_config stay, so clients meet a changed key on the same port.
  std::filesystem::remove(dir_ / "host_key");
  std::filesystem::remove(dir_ / "host_key.pub");
  if (run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / "host_key").string()}) != 0) {
    return base::fail("ssh-keygen failed");
  }
  return launch();
}

std::string Sshd::log() const {
  std::lock_guard lock(mu_);
  return log_;
}

}  // namespace fixdesk::ssh::testing
