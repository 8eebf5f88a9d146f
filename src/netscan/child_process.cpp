/*
 * Runs a command without a shell and collects its standard output and exit status within a time
 * limit. runChild joins the child to a pipe, reads until end of file or the deadline, then reaps
 * it; Child and SpawnActions release the process and the spawn settings on the early returns as
 * well.
 */
#include "netscan/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/unique_fd.h"

extern char** environ;

namespace fixdesk::netscan {
namespace {

using base::Clock;

// Reaps the child on every path; kills it first if it is still running.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be reused by the system, so it is cleared to keep the destructor
    // from killing an unrelated process.
    pid_ = -1;
    // A child ended by a signal has no exit status and is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

base::Result<ChildOutput> runChild(const std::vector<std::string>& argv, base::Duration limit) {
  if (argv.empty()) return base::fail("no command");
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return base::fail(base::errorf("pipe: {}", std::strerror(errno)));
  base::UniqueFd readEnd(pipeFds[0]);
  base::UniqueFd writeEnd(pipeFds[1]);

  SpawnActions sa;
  // The copy made by dup2 does not inherit close-on-exec, so the child keeps its standard output
  // while both original pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&sa.actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&sa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&sa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno.
  if (int rc = ::posix_spawnp(&pid, args[0], &sa.actions, nullptr, args.data(), environ); rc != 0)
    return base::fail(base::errorf("{}: {}", argv[0], std::strerror(rc)));
  Child child(pid);
  // While the parent holds a write end, the pipe never reaches end of file and the loop below
  // could end only by timing out.
  writeEnd.reset();

  ChildOutput out;
  const auto deadline = Clock::now() + limit;
  char buf[4096];
  for (;;) {
    // Recomputed each round, so steady output cannot stretch the limit: with 5 s allowed and 2 s
    // used, poll waits at most 3000 ms. Less than 1 ms left rounds down to 0 and counts as timed
    // out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return base::fail(base::errorf("{}: timed out", argv[0]));
    pollfd p{.fd = readEnd.get(), .events = POLLIN, .revents = 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past 1 MiB the output is still read but dropped, so the child does not block on a full pipe.
    if (out.stdoutText.size() < (std::size_t{1} << 20)) out.stdoutText.append(buf, static_cast<std::size_t>(n));
  }
  out.exitStatus = child.wait();
  return out;
}

}  // namespace fixdesk::netscan
