// Times fixdesk's SSH paths against OpenSSH's own clients on one private loopback sshd:
//   ssh_bench sftp MB    Download of an MB-sized file vs `sftp` (ratio = sftp time / ours)
//   ssh_bench stream MB  a streamed `cat` into a counting callback vs `ssh … cat > /dev/null`
// Each side runs three times, alternating; the medians are compared. Both sides include connecting.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/signal.h"
#include "session/manager.h"
#include "ssh/client.h"
#include "ssh/testing/sshd.h"

extern char** environ;

namespace {

using namespace fixdesk;
using Clock = std::chrono::steady_clock;

// An odd count gives median a true middle value. The rounds alternate between the two clients, so
// a slow spell on the machine tends to touch both sides.
constexpr int kRounds = 3;

// Runs a program found through PATH, with its standard output sent to stdoutPath, and waits for it
// to end. Returns the exit code, or -1 when it could not be started or was ended by a signal, so
// callers need no more than a comparison with 0.
int run(std::vector<std::string> args, const char* stdoutPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY | O_TRUNC | O_CREAT, 0644);
  // posix_spawnp wants mutable, null-terminated C strings. The pointers lead into args, which is
  // this function's own copy and must not be changed or go away before the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Sorts its own copy, so the caller's round order stays as it was. With 3 rounds of 0.9, 0.7 and
// 1.4 s the sorted middle is index 3 / 2 = 1, which gives 0.9. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Compares byte by byte through stream iterators, so neither file is held in memory whole. The
// four-iterator form of std::equal also returns false when one file is a prefix of the other.
bool sameFile(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {});
}

int fail(const std::string& why) {
  fmt::print(stderr, "ssh_bench: {}\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "sftp" && std::string(argv[1]) != "stream")) {
    fmt::print(stderr, "usage: ssh_bench sftp|stream MB\n");
    return 2;
  }
  const std::string mode = argv[1];
  // The size is counted in units of 2^20 bytes: an argument of 100 becomes 104,857,600 bytes.
  const std::size_t bytes = std::stoul(argv[2]) << 20;

  // OpenSSH's clients log in with a key made for this run; ours uses the password.
  char tmpl[] = "/tmp/fixdesk-bench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return fail("mkdtemp failed");
  const std::string keys = tmpl;
  ::chmod(keys.c_str(), 0755);
  // Removes the directory on whichever return leaves main from here on. It is declared before the
  // server, so the server is destroyed first, while its authorized_keys file still exists.
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{keys};
  if (run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys + "/id"}) != 0) return fail("ssh-keygen failed");
  // sshd is pointed at this copy below, so the public key has to be in place before a client logs
  // in.
  std::filesystem::copy_file(keys + "/id.pub", keys + "/authorized_keys");
  ::chmod((keys + "/authorized_keys").c_str(), 0644);

  auto sshd =
      ssh::testing::Sshd::start(fmt::format("PubkeyAuthentication yes\nAuthorizedKeysFile {}/authorized_keys", keys));
  if (!sshd) return fail(sshd.error().message());
  auto& server = **sshd;

  const std::string remote = (server.dir() / "payload.bin").string();
  {
    std::ofstream out(remote, std::ios::binary);
    // The fixed seed gives the same payload on each run, so runs can be compared. Pseudo-random
    // words also leave nothing to gain from compression on the way.
    std::mt19937_64 gen(1);
    // A block is 65,536 words of 8 bytes, or 512 KiB. The payload is a whole number of 1 MiB
    // units, so 100 on the command line takes 200 full blocks.
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t done = 0; done < bytes; done += block.size() * 8) {
      for (auto& w : block) w = gen();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(block.size() * 8, bytes - done)));
    }
  }
  ::chmod(remote.c_str(), 0644);

  // Written in sftp's spelling. BatchMode turns a password prompt into a failure instead of a
  // hang, and the null known-hosts file lets the test server's key be accepted without touching
  // the user's own file.
  const std::vector<std::string> opensshOptions = {"-i", keys + "/id",
                                                   "-P", std::to_string(server.port()),
                                                   "-o", "BatchMode=yes",
                                                   "-o", "StrictHostKeyChecking=no",
                                                   "-o", "UserKnownHostsFile=/dev/null",
                                                   "-o", "LogLevel=ERROR"};
  const std::string target = std::string(ssh::testing::kTestUser) + "@127.0.0.1";

  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    if (mode == "sftp") {
      const std::string local = keys + "/ours.bin", batch = keys + "/batch", theirsFile = keys + "/theirs.bin";
      // The clock covers connecting, the transfer and closing, because the sftp process timed
      // below does all three as well.
      auto start = Clock::now();
      auto client = ssh::VfSshClient::New(server.address(), server.account(), server.clientOptions());
      if (!client) return fail(client.error().message());
      if (auto ok = (*client)->Download(remote, local); !ok) return fail(ok.error().message());
      (void)(*client)->Close();
      ours.push_back(seconds(Clock::now() - start));
      // Compared after the clock has stopped, so reading both files back does not count as
      // transfer time.
      if (!sameFile(remote, local)) return fail("downloaded file differs");

      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the batch file before sftp opens it.
      std::ofstream(batch) << "get " << remote << " " << theirsFile << "\n";
      std::vector<std::string> args = {"sftp", "-q", "-b", batch};
      args.insert(args.end(), opensshOptions.begin(), opensshOptions.end());
      args.push_back(target);
      start = Clock::now();
      if (run(args) != 0) return fail("sftp failed");
      theirs.push_back(seconds(Clock::now() - start));
    } else {
      // The callbacks hold the counter and the signal by reference, so both are declared outside
      // the inner block and outlive the manager. The counter is atomic so that chunks may be
      // counted on another thread than this one.
      std::atomic<std::size_t> counted = 0;
      base::Signal ended;
      auto start = Clock::now();
      {
        // The block's end destroys the manager, the stream and the client, in that order, before
        // the time is taken. Teardown is therefore part of the measured time, as it is for the ssh
        // process.
        auto client = ssh::VfSshClient::New(server.address(), server.account(), server.clientOptions());
        if (!client) return fail(client.error().message());
        auto stream = (*client)->StreamCommand("cat " + remote);
        if (!stream) return fail(stream.error().message());
        session::Manager manager;
        manager.Open(
            "logs", *stream, [&](const std::string&, const std::string& chunk) { counted += chunk.size(); },
            [&](const std::string&) { ended.fire(); });
        // Holds the block open until the end callback has fired. Without it the manager could be
        // destroyed while output is still arriving and the count would fall short.
        base::waitAny({&ended});
      }
      ours.push_back(seconds(Clock::now() - start));
      if (counted != bytes) return fail(fmt::format("streamed {} bytes of {}", counted.load(), bytes));

      std::vector<std::string> args = {"ssh"};
      // The port option is the one spelling that differs: sftp takes -P, ssh takes -p. The other
      // options pass through unchanged.
      for (const auto& o : opensshOptions) args.push_back(o == "-P" ? "-p" : o);
      args.push_back(target);
      args.push_back("cat " + remote);
      start = Clock::now();
      if (run(args) != 0) return fail("ssh failed");
      theirs.push_back(seconds(Clock::now() - start));
    }
  }
  // The title line prints binary units and the rates decimal ones: 100 MiB are 104.86 MB, so a
  // median of 0.5 s prints as 210 MB/s.
  const double mb = static_cast<double>(bytes) / 1e6;  // MB/s in decimal megabytes
  const double o = median(ours), t = median(theirs);
  const char* other = mode == "sftp" ? "OpenSSH sftp" : "OpenSSH ssh … cat > /dev/null";
  const char* mine = mode == "sftp" ? "fixdesk Download" : "fixdesk streamed cat";
  fmt::print("{}: {} MiB, median of {} runs each, connecting included\n", mode, bytes >> 20, kRounds);
  fmt::print("  {:<32} {:.3f} s  {:.0f} MB/s\n", mine, o, mb / o);
  fmt::print("  {:<32} {:.3f} s  {:.0f} MB/s\n", other, t, mb / t);
  // Above 1 means fixdesk was faster: 2.0 s for OpenSSH against 1.6 s here prints 1.25.
  fmt::print("{} ratio (OpenSSH time / fixdesk time): {:.2f}\n", mode, t / o);
  return 0;
}
