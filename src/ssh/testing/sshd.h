#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/signal.h"
#include "ssh/options.h"

namespace fixdesk::ssh::testing {

// The account tests log in with. It is made once per machine (idempotently, under a lock, since
// test processes run in parallel) with a random password kept in a root-only file, and may use sudo
// with that password.
inline constexpr const char* kTestUser = "fdtest";

// A private OpenSSH server on 127.0.0.1 at a free port with its own host key, for one test.
class Sshd {
 public:
  // extraConfig lines take precedence over the fixture's own configuration.
  static base::Result<std::unique_ptr<Sshd>> start(std::string extraConfig = {});
  ~Sshd();

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  Account account() const { return {kTestUser, password_}; }
  // A scratch folder the test user can read; known_hosts and test files go here.
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path knownHosts() const { return dir_ / "known_hosts"; }
  ClientOptions clientOptions() const;

  // Stops (SIGSTOP) or resumes every process serving a connection: the peer goes silent.
  void freeze();
  void thaw();
  // Kills (SIGKILL) every process serving a connection: the connections drop, the listener stays.
  void dropConnections();
  // Restarts on the same port with a fresh host key.
  base::Result<void> restartWithNewKey();
  // The host key's SHA256 fingerprint as OpenSSH's ssh-keygen prints it.
  std::string fingerprint() const;
  // What the server logged so far.
  std::string log() const;

 private:
  Sshd() = default;
  base::Result<void> launch();
  void stop();

  std::filesystem::path dir_;
  int port_ = 0;
  std::string password_;
  pid_t pid_ = -1;
  std::vector<pid_t> frozen_;
  std::thread reader_;
  mutable std::mutex mu_;
  std::string log_;  // guarded by mu_
};

}  // namespace fixdesk::ssh::testing
