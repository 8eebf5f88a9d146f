/*
 * Acts out restarts and network changes on a real interface, by running ip and ssh-keygen as child
 * processes and by signalling the SSH daemon and its descendants. Current settings are read back
 * from the system rather than remembered; only the routes lost with the link are kept, from
 * linkDown until the next linkUp. One recursive mutex covers each public operation from start to
 * end, so two sequences of commands never interleave, and an operation can call another while
 * holding it. A failed command is logged and the sequence mostly carries on.
 */
#include "host.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "base/unique_fd.h"
#include "netscan/child_process.h"

namespace fixdesk::sim {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

pid_t readPid(const std::string& file) {
  std::ifstream in(file);
  long pid = 0;
  in >> pid;
  // A missing or unreadable file leaves 0, meaning no process. Values of 1 and below are turned
  // into 0 as well, since kill() takes 0 and negative numbers as whole groups of processes and 1
  // is init.
  return pid > 1 ? static_cast<pid_t>(pid) : 0;
}

// Parent of every process, from /proc/PID/stat (the name in parentheses may hold blanks).
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // The last parenthesis is the one that counts, as the name may contain some itself: "42 (a) b)
    // S 7" leaves "S 7", so 42 gets parent 7. A process that has gone in the meantime yields an
    // empty line and is skipped.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    if (rest >> state >> ppid) out[static_cast<pid_t>(std::stol(name))] = static_cast<pid_t>(ppid);
  }
  return out;
}

// Only processes of this appliance's network namespace are ever signalled.
bool inOurNamespace(pid_t pid) {
  struct stat ours {
  }, theirs{};
  const auto path = "/proc/" + std::to_string(pid) + "/ns/net";
  // Two processes share a namespace when these files have the same device and inode. If either
  // cannot be examined the answer is no, so the process is left alone.
  return ::stat("/proc/self/ns/net", &ours) == 0 && ::stat(path.c_str(), &theirs) == 0 &&
         ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

}  // namespace

bool Host::run(const std::vector<std::string>& argv, std::string* out) {
  auto result = netscan::runChild(argv, std::chrono::seconds(10));
  if (!result || result->exitStatus != 0) {
    std::string cmd;
    for (const auto& a : argv) cmd += " " + a;
    std::fprintf(stderr, "fixdesk-appliance-sim: failed:%s\n", cmd.c_str());
    return false;
  }
  if (out) *out = result->stdoutText;
  return true;
}

void Host::linkDown() {
  std::lock_guard lock(mu_);
  std::string routes;
  savedRoutes_.clear();
  if (run({"ip", "-4", "route", "show", "dev", config_.iface}, &routes)) {
    std::istringstream in(routes);
    for (std::string line; std::getline(in, line);) {
      // The kernel brings back the routes of its addresses by itself.
      if (line.empty() || line.find("proto kernel") != std::string::npos) continue;
      savedRoutes_.push_back(words(line));
    }
  }
  run({"ip", "link", "set", config_.iface, "down"});
}

void Host::linkUp() {
  std::lock_guard lock(mu_);
  run({"ip", "link", "set", config_.iface, "up"});
  for (auto route : savedRoutes_) {
    route.insert(route.begin(), {"ip", "route", "replace"});
    route.insert(route.end(), {"dev", config_.iface});
    run(route);
  }
  savedRoutes_.clear();
}

std::pair<std::string, int> Host::currentAddress() {
  std::string listing;
  if (run({"ip", "-4", "-o", "addr", "show", "dev", config_.iface}, &listing)) {
    auto w = words(listing);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == "inet" && w[i + 1].find('/') != std::string::npos) {
        const auto slash = w[i + 1].find('/');
        return {w[i + 1].substr(0, slash), std::atoi(w[i + 1].c_str() + slash + 1)};
      }
  }
  return {"", 24};
}

void Host::moveTo(const std::string& address) {
  std::lock_guard lock(mu_);
  // Read before the flush, after which only the fallback prefix would be found.
  const int prefix = currentAddress().second;
  run({"ip", "addr", "flush", "dev", config_.iface});
  run({"ip", "addr", "add", address + "/" + std::to_string(prefix), "dev", config_.iface});
}

EthObserved Host::observe() {
  std::lock_guard lock(mu_);
  EthObserved eth;
  eth.code = config_.iface;
  std::tie(eth.ip, eth.prefix) = currentAddress();
  std::string text;
  if (run({"ip", "-4", "route", "show", "default", "dev", config_.iface}, &text)) {
    const auto w = words(text);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i] == "via") eth.gateway = w[i + 1];
  }
  std::ifstream mac("/sys/class/net/" + config_.iface + "/address");
  std::getline(mac, eth.mac);
  if (run({"ip", "-o", "link", "show", "dev", config_.iface}, &text)) {
    const auto flags = text.substr(text.find('<') + 1, text.find('>') - text.find('<') - 1);
    // The added commas make this match a whole flag: "BROADCAST,LOWER_UP" does not count as up,
    // "BROADCAST,UP" does.
    eth.up = ("," + flags + ",").find(",UP,") != std::string::npos;
  }
  return eth;
}

void Host::readdress(const std::string& address, int prefix, const std::string& gateway) {
  std::lock_guard lock(mu_);
  const auto [oldAddress, oldPrefix] = currentAddress();
  const std::string next = (address.empty() ? oldAddress : address) + "/" + std::to_string(prefix ? prefix : oldPrefix);
  // Sessions end while the link still carries their goodbye, so the PC sees the drop at once.
  dropSessions();
  run({"ip", "link", "set", config_.iface, "down"});
  run({"ip", "addr", "flush", "dev", config_.iface});
  run({"ip", "addr", "add", next, "dev", config_.iface});
  run({"ip", "link", "set", config_.iface, "up"});
  if (!gateway.empty()) run({"ip", "route", "replace", "default", "via", gateway, "dev", config_.iface});
}

void Host::dropSessions() {
  std::lock_guard lock(mu_);
  if (config_.sshdPidFile.empty()) return;
  const pid_t daemon = readPid(config_.sshdPidFile);
  if (daemon == 0 || !inOurNamespace(daemon)) return;
  const auto parent = parents();
  std::set<pid_t> doomed;
  // Descendants of the daemon, found by walking each process's chain of parents.
  for (const auto& [pid, ppid] : parent) {
    // If daemon 100 started 200 and that started 300, the walk from 300 passes 200 and reaches
    // 100, so both are doomed. The daemon is not, as its own walk begins at its parent. A parent
    // missing from the table ends the walk.
    for (pid_t up = ppid; up > 1; up = parent.contains(up) ? parent.at(up) : 0) {
      if (up == daemon) {
        doomed.insert(pid);
        break;
      }
    }
  }
  // Their sockets close as they exit; whoever brings the link down next must not swallow that.
  std::vector<base::UniqueFd> exits;
  for (pid_t pid : doomed) {
    if (!inOurNamespace(pid)) continue;
    // Opened before the kill, so the descriptor refers to this very process even if its number is
    // reused later. Where it cannot be opened, the process is killed without being waited for.
    if (const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); fd >= 0) exits.emplace_back(fd);
    ::kill(pid, SIGKILL);
  }
  // A pidfd becomes readable when its process exits. Each wait is limited to a second, so a stuck
  // process delays the restart but cannot block it.
  for (const auto& fd : exits) {
    pollfd p{fd.get(), POLLIN, 0};
    ::poll(&p, 1, 1000);
  }
}

void Host::renewHostKey() {
  std::lock_guard lock(mu_);
  if (config_.hostKey.empty() || config_.sshdPidFile.empty()) return;
  const std::string fresh = config_.hostKey + ".new";
  std::error_code ec;
  // ssh-keygen asks before overwriting a file, so leftovers of an interrupted run have to go
  // first. The key in use is replaced only once the new pair exists.
  fs::remove(fresh, ec);
  fs::remove(fresh + ".pub", ec);
  if (!run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "renewed", "-f", fresh})) return;
  fs::rename(fresh, config_.hostKey, ec);
  fs::rename(fresh + ".pub", config_.hostKey + ".pub", ec);
  if (ec) std::fprintf(stderr, "fixdesk-appliance-sim: host key: %s\n", ec.message().c_str());
  // The daemon re-executes itself on SIGHUP and so reads its keys anew.
  if (const pid_t daemon = readPid(config_.sshdPidFile); daemon != 0 && inOurNamespace(daemon)) ::kill(daemon, SIGHUP);
}

}  // namespace fixdesk::sim
